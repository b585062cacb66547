// The attendance engine against hand-worked rows: shift 1 with its default schedules, user
// "00000042" Kim of Dev, events written where the shell writes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <optional>

#include "attendance/user_time_shift.h"
#include "attendance_world.h"
#include "config/mod_tsainifile.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "testing/database_backends.h"
#include "testing/schema_database.h"

namespace {

using attendance::SubItemColour;
using attendance::TimeShiftEngine;
using attendancetest::AttendanceWorld;
using attendancetest::Event;
using attendancetest::Separator;

const QDate kMonday(2024, 5, 6);
const QDate kTuesday(2024, 5, 7);
const QDate kSaturday(2024, 5, 11);
const QDate kSunday(2024, 5, 12);
const QString kKim = QStringLiteral("00000042 (Kim,Dev)");

// Gives a reference into the shared schedule table, so an assignment takes effect in the next Run.
// Shift and schedule count from 1, and the numbers are stored as text.
QString& Item(int shift, int schedule, int item) {
    return Mod_TSAIniFile::TimeShift().WorkSchedule[static_cast<size_t>(shift)][static_cast<size_t>(
        schedule)][static_cast<size_t>(item)];
}

class Engine : public AttendanceWorld {};

// One day of Kim's events and the report row expected of it. The events may stand in any order.
struct Golden {
    const char* name;
    QDate day;
    std::vector<QString> times;  // on that day
    int kind;
    std::optional<QStringList> row;  // nullopt: the kind leaves the day out
};

// Cells after the user and the day are shift, schedule, set IN, real IN, difference, set OUT, real
// OUT, difference, set work time, work time, three band sums and the status. Seconds are dropped,
// so 08:50:40 counts as 08:50. The difference is positive when the user came early or left late.
TEST_F(Engine, GoldenRows) {
    const QString mon = QStringLiteral("06-05 (Mon)");
    // Kind 1 lists each day, kind 2 late arrivals, kind 3 early departures and kind 4 absences;
    // cells a kind does not report on are "-----". Work time is OUT minus IN, less one hour of
    // lunch when the lunch lies wholly inside: 08:50 to 18:20 is 9:30, less 1:00 gives 08:30,
    // whereas 09:00 to 12:30 stays 03:30. For 07:00 to 20:30 the first sum is 1:00 before 08:00
    // plus 1:30 after 19:00. On Sunday the band sums 09:00 and 02:00 make up the whole 11 hours,
    // although the work time has the lunch taken off.
    const std::vector<Golden> cases = {
        {"presence",
         kMonday,
         {"08:50:40", "18:20:10"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "08:50", "00:10", "18:00", "18:20", "00:20",
                     "08:00", "08:30", "00:00", "00:00", "00:00", "Presence"}},
        {"presence, late report", kMonday, {"08:50:40", "18:20:10"}, 2, std::nullopt},
        {"presence, early report", kMonday, {"08:50:40", "18:20:10"}, 3, std::nullopt},
        {"presence, absence report", kMonday, {"08:50:40", "18:20:10"}, 4, std::nullopt},
        {"late and early",
         kMonday,
         {"09:15:00", "17:50:00"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "09:15", "-00:15", "18:00", "17:50", "-00:10",
                     "08:00", "07:35", "00:00", "00:00", "00:00", "Late/Early"}},
        {"late and early, late report",
         kMonday,
         {"09:15:00", "17:50:00"},
         2,
         QStringList{kKim, mon, "1", "1", "09:00", "09:15", "-00:15", "-----", "-----", "-----",
                     "-----", "-----", "-----", "-----", "-----", "Late/Early"}},
        {"late and early, early report",
         kMonday,
         {"09:15:00", "17:50:00"},
         3,
         QStringList{kKim, mon, "1", "1", "-----", "-----", "-----", "18:00", "17:50", "-00:10",
                     "-----", "-----", "-----", "-----", "-----", "Late/Early"}},
        {"two type-1 bands add",
         kMonday,
         {"07:00:00", "20:30:00"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "07:00", "02:00", "18:00", "20:30", "02:30",
                     "08:00", "12:30", "02:30", "00:00", "00:00", "Presence"}},
        {"sunday schedule 3",
         kSunday,
         {"08:00:00", "19:00:00"},
         1,
         QStringList{kKim, "12-05 (Sun)", "1", "3", "09:00", "08:00", "01:00", "18:00", "19:00",
                     "01:00", "08:00", "10:00", "00:00", "09:00", "02:00", "Presence"}},
        {"absence",
         kMonday,
         {},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "00:00", "00:00", "18:00", "00:00", "00:00",
                     "08:00", "00:00", "00:00", "00:00", "00:00", "Absence"}},
        {"absence, absence report",
         kMonday,
         {},
         4,
         QStringList{kKim, mon, "1", "1", "09:00", "00:00", "00:00", "18:00", "00:00", "00:00",
                     "-----", "-----", "-----", "-----", "-----", "Absence"}},
        {"on time is listed as late",
         kMonday,
         {"09:00:59", "18:00:00"},
         2,
         QStringList{kKim, mon, "1", "1", "09:00", "09:00", "00:00", "-----", "-----", "-----",
                     "-----", "-----", "-----", "-----", "-----", "Presence"}},
        {"no OUT",
         kMonday,
         {"08:00:00"},
         3,
         QStringList{kKim, mon, "1", "1", "-----", "-----", "-----", "18:00", "00:00", "00:00",
                     "-----", "-----", "-----", "-----", "-----", "No OUT"}},
        {"earliest IN, latest OUT",
         kMonday,
         {"08:55:00", "08:50:00", "18:05:00", "18:10:00"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "08:50", "00:10", "18:00", "18:10", "00:10",
                     "08:00", "08:20", "00:00", "00:00", "00:00", "Presence"}},
        {"00:00 is no IN",
         kMonday,
         {"00:00:30"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "00:00", "00:00", "18:00", "00:00", "00:00",
                     "08:00", "00:00", "00:00", "00:00", "00:00", "Absence"}},
        {"00:00 gives way to the next IN",
         kMonday,
         {"00:00:30", "08:40:00", "18:00:00"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "08:40", "00:20", "18:00", "18:00", "00:00",
                     "08:00", "08:20", "00:00", "00:00", "00:00", "Presence"}},
        {"lunch partly inside is kept",
         kMonday,
         {"09:00:00", "12:30:00"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "09:00", "00:00", "18:00", "12:30", "-05:30",
                     "08:00", "03:30", "00:00", "00:00", "00:00", "Early"}},
        {"lunch inside is deducted",
         kMonday,
         {"09:00:00", "18:00:00"},
         1,
         QStringList{kKim, mon, "1", "1", "09:00", "09:00", "00:00", "18:00", "18:00", "00:00",
                     "08:00", "08:00", "00:00", "00:00", "00:00", "Presence"}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case. Otherwise "absence", which has no events, could
        // find the day file of the case before it.
        QDir(Path("History")).removeRecursively();
        MakeFolder("History");
        std::vector<Event> events;
        for (const QString& t : c.times) events.push_back({c.day, t});
        WriteDayFiles(events);
        const auto result = Run(c.kind, c.day, c.day);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        std::vector<QStringList> expected;
        if (c.row) expected.push_back(*c.row);
        // The separator is expected even when the kind leaves the day out, so a filtered report is
        // still one line long.
        expected.push_back(Separator());
        EXPECT_EQ(view.Texts(), expected);
    }
}

TEST_F(Engine, Colours) {
    WriteDayFiles({{kMonday, "08:50:40"}, {kMonday, "18:20:10"}});
    ASSERT_TRUE(Run(1, kMonday, kMonday).ok);
    ASSERT_EQ(view.rows.size(), 2u);
    // Colours are indexed by sub-item, one higher than the cells of Texts(): 6 is the real IN, 9
    // the real OUT, 12 the work time, and 13 to 15 the band sums.
    std::array<SubItemColour, 17> expected{};
    expected[6] = expected[9] = expected[12] = SubItemColour::Blue;
    EXPECT_EQ(view.rows[0].colour, expected) << "sums of 0 keep the list's colour";

    // Nothing was written for Tuesday, so the real IN and OUT turn red and the work time of 0
    // keeps the list's colour.
    ASSERT_TRUE(Run(1, kTuesday, kTuesday).ok);
    expected = {};
    expected[6] = expected[9] = SubItemColour::Red;
    EXPECT_EQ(view.rows[0].colour, expected) << "absence";

    WriteDayFiles({{kSunday, "08:00:00"}, {kSunday, "19:00:00"}});
    ASSERT_TRUE(Run(1, kSunday, kSunday).ok);
    expected = {};
    // Sunday fills the second and third band sums, so these are coloured as well, while the first
    // sum is 0 and stays plain.
    expected[6] = expected[9] = expected[12] = expected[14] = expected[15] = SubItemColour::Blue;
    EXPECT_EQ(view.rows[0].colour, expected);
}

// Times after midnight are counted on from the day before, so an OUT window may end beyond 24:00.
// The limit of 1800 minutes is 30:00, or 06:00 on the next day.
TEST_F(Engine, NightShiftCrossesMidnight) {
    Item(1, 1, 17) = "1320";  // OUT window 22:00 .. 30:00
    Item(1, 1, 18) = "1800";
    WriteDayFiles({{kMonday, "08:50:00"}, {kTuesday, "02:00:00"}});
    ASSERT_TRUE(Run(1, kMonday, kTuesday).ok);
    const auto rows = view.Texts();
    ASSERT_EQ(rows.size(), 3u);
    // Tuesday's 02:00 becomes Monday's 26:00. From 08:50 that is 17:10, less the lunch hour 16:10.
    // The 05:00 is the band from 19:00 to 24:00. The comparison starts at the set IN, after user,
    // day, shift and schedule.
    EXPECT_EQ(rows[0].mid(4),
              QStringList({"09:00", "08:50", "00:10", "18:00", "26:00", "08:00", "08:00", "16:10",
                           "05:00", "00:00", "00:00", "Presence"}));
    EXPECT_EQ(rows[1][1], "07-05 (Tue)");
    EXPECT_EQ(rows[1][5], "02:00") << "the same event is Tuesday's IN";
    // Tuesday has no OUT: the 02:00 event lies before its window opens at 22:00, and no later
    // event was written.
    EXPECT_EQ(rows[1][8], "00:00");
}

// To find an OUT after midnight the engine also gathers the day after the range. That day must
// supply events without getting a row of its own.
TEST_F(Engine, DayAfterTheRangeServesOnlyAsNextDay) {
    Item(1, 1, 18) = "1800";
    WriteDayFiles({{kMonday, "09:00:00"}, {kTuesday, "01:00:00"}, {kTuesday, "09:00:00"}});
    ASSERT_TRUE(Run(1, kMonday, kMonday).ok);
    const auto rows = view.Texts();
    ASSERT_EQ(rows.size(), 2u) << "no row for Tuesday";
    // Tuesday's 01:00 is 25:00 seen from Monday, inside the limit of 30:00. Its 09:00 would be
    // 33:00.
    EXPECT_EQ(rows[0][8], "25:00") << "09:00 on Tuesday lies beyond the window";
    // The getters answer in minutes from the midnight of the day asked for: 25:00 is 1500 and
    // 09:00 is 540. The same 01:00 event is 60 when asked for as Tuesday's IN.
    EXPECT_EQ(engine.GetRealOUTTime(kMonday, 1, 1, 1), 1500);
    EXPECT_EQ(engine.GetRealINTime(kMonday, 1, 1, 1), 540);
    EXPECT_EQ(engine.GetRealINTime(kTuesday, 1, 1, 1), 60) << "Tuesday's own IN";
    // All three events were gathered, those of the day after the range included.
    EXPECT_EQ(engine.GatheredCount(), 3u);
}

TEST_F(Engine, DaysWithoutScheduleGiveNoRowButTheSeparatorStays) {
    // With a single schedule in use, Saturday and Sunday have none that applies, so they are left
    // out instead of being reported as absences.
    Mod_TSAIniFile::TimeShift().TotalWS[1] = 1;  // Monday to Friday only
    ASSERT_TRUE(Run(1, kSaturday, kSunday).ok);
    EXPECT_EQ(view.Texts(), std::vector<QStringList>{Separator()});

    Mod_TSAIniFile::TimeShift().TotalWS[1] = 3;
    // Kind 4 lists absences, and with no events written both days qualify as soon as a schedule
    // covers them.
    ASSERT_TRUE(Run(4, kSaturday, kSunday).ok);
    const auto rows = view.Texts();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][3], "2") << "Saturday by schedule 2";
    EXPECT_EQ(rows[1][3], "3") << "Sunday by schedule 3";
}

TEST_F(Engine, HolidayTakesTheHolidaySchedule) {
    site::Holidays().HolidayCount = 1;
    // The date is a Monday, so that the label and the schedule can only come from the holiday
    // list.
    site::Holidays().HolidayDate[1] = "2024-05-06";
    WriteDayFiles({{kMonday, "08:00:00"}, {kMonday, "19:00:00"}});
    ASSERT_TRUE(Run(1, kMonday, kMonday).ok);
    const auto rows = view.Texts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "06-05 (Hol)");
    // Schedule 3 is the one Sunday takes too; by its weekday this day would have schedule 1.
    EXPECT_EQ(rows[0][3], "3");
}

TEST_F(Engine, FiltersCompareNamesExactly) {
    Item(1, 1, 9) = "2";  // IN only with function key 2, "F1-1"
    // Item 15 names the door for the OUT. The 18:30 event is later but its door is written in
    // lower case, so 18:10 at "Back Door" has to win.
    Item(1, 1, 15) = "Back Door";
    WriteDayFiles({{kMonday, "08:00:00", "00000042", "Main Door", "F1-0"},
                   {kMonday, "08:30:00", "00000042", "Main Door", "F1-1"},
                   {kMonday, "18:30:00", "00000042", "back door", "F1-0"},
                   {kMonday, "18:10:00", "00000042", "Back Door", "F1-1"}});
    ASSERT_TRUE(Run(1, kMonday, kMonday).ok);
    const auto rows = view.Texts();
    // The 08:00 event is earlier but carries F1-0, so the IN moves to 08:30.
    EXPECT_EQ(rows[0][5], "08:30");
    EXPECT_EQ(rows[0][8], "18:10");
}

// The last two arguments of Run are the scope and its number: scope 2 with 1 reports all users of
// shift 1, scope 1 with 1 reports the first user alone.
TEST_F(Engine, ScopeChoosesTheUsers) {
    SetUsers({{"00000001", "Ann", "Ops", "2"},
              {"00000042", "Kim", "Dev", "1"},
              {"00000077", "Lee", "Dev", "1"}});
    // Of the five events, one is from a user of shift 2, one has an ID nobody owns and one was
    // denied. None of these may be gathered for the report of shift 1.
    WriteDayFiles({{kMonday, "08:00:00", "00000001"},
                   {kMonday, "08:10:00", "00000042"},
                   {kMonday, "08:20:00", "00000077"},
                   {kMonday, "08:30:00", "99999999"},
                   {kMonday, "08:40:00", "00000042", "Main Door", "F1-0", "Denied"}});
    auto result = Run(1, kMonday, kMonday, 2, 1);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.gathered, 2u) << "granted events of shift-1 users only";
    auto rows = view.Texts();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], kKim);
    EXPECT_EQ(rows[0][5], "08:10");
    // Each user's days are closed by a separator of their own, so two users over one day give four
    // lines.
    EXPECT_EQ(rows[1], Separator());
    EXPECT_EQ(rows[2][0], "00000077 (Lee,Dev)");
    EXPECT_EQ(rows[3], Separator());

    // The same day file read for Ann alone: the other users' events are no longer gathered, and
    // her row shows her own shift.
    result = Run(1, kMonday, kMonday, 1, 1);
    EXPECT_EQ(result.gathered, 1u);
    rows = view.Texts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "00000001 (Ann,Ops)");
    EXPECT_EQ(rows[0][2], "2");
    EXPECT_EQ(rows[0][3], "1") << "schedule 1 of shift 2";
}

// Five days without events and one user. The six rows are five absences and the separator.
TEST_F(Engine, ProgressAndMessages) {
    const auto result = Run(1, kMonday, kMonday.addDays(4));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(view.messages, QStringList({"Gathering Event", "Calculation", "Finished"}));
    // The view has to let the program handle its events during the run; this is the moment the
    // re-entry test below makes use of.
    EXPECT_EQ(view.pumps, 2);
    EXPECT_EQ(view.progress_max, 2) << "user count + 1";
    EXPECT_EQ(view.progress, 2);
    // Busy goes on once and off once. The failure test expects the same pair, so the view is
    // released on that path as well.
    EXPECT_EQ(view.busy_changes, QList<bool>({true, false}));
    EXPECT_EQ(result.rows, 6u);
}

// Overlap of two ranges in minutes, the smaller end minus the larger start: 420..1230 with
// 1140..1440 gives 1230 - 1140 = 90. Ranges that only touch, lie apart or run backwards give 0, so
// a sum of bands cannot be reduced by one that does not apply.
TEST(DuplicatedTime, Overlaps) {
    struct Case {
        int16_t s1, e1, s2, e2, overlap;
    };
    for (const Case c :
         {Case{530, 1100, 0, 480, 0}, Case{420, 1230, 0, 480, 60}, Case{420, 1230, 1140, 1440, 90},
          Case{0, 480, 420, 1230, 60}, Case{600, 700, 0, 1440, 100}, Case{0, 100, 100, 200, 0},
          Case{200, 100, 0, 1440, 0}}) {
        SCOPED_TRACE(testing::Message() << c.s1 << ".." << c.e1 << " and " << c.s2 << ".." << c.e2);
        EXPECT_EQ(TimeShiftEngine::DuplicatedTime(c.s1, c.e1, c.s2, c.e2), c.overlap);
    }
}

// Faults the engine mends.

TEST_F(Engine, UnreadableLinesAreSkippedAndCounted) {
    // The cut-off line, the one-digit hour and hour 24 are counted as skipped; the blank line is
    // not. The last line lacks the twelfth field and still counts as an event, otherwise there
    // would be no OUT.
    WriteFile(
        "History/H2024-05-06.TXT",
        "\"ACC,2024-05-06,08:50:40,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,07:00:00,Main Door,Granted,00000042\"\r\n"
        "\"ACC,2024-05-06,7:00:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,24:00:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\r\n"
        "\"ACC,2024-05-06,18:20:10,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0\"\r\n");
    const auto result = Run(1, kMonday, kMonday);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.skipped, 3u);
    EXPECT_EQ(result.gathered, 2u);
    EXPECT_EQ(view.Texts()[0][5], "08:50");
    EXPECT_EQ(view.Texts()[0][8], "18:20");
    EXPECT_TRUE(ErrorLog().contains("3 history lines passed over")) << ErrorLog().toStdString();
}

// A schedule item holding a value out of range must switch off its own part of the calculation and
// be logged, and must not be used as an index.
TEST_F(Engine, ItemsNoEditorStoresIndexNothing) {
    struct Case {
        const char* name;
        int item;
        QString value;
        int column;  // sub-item that changes
        QString shown;
    };
    // With default items the events give an IN of 07:00, an OUT of 18:00 and one hour in the first
    // band, so "00:00" in the named cell shows that the item was disregarded. 2160 minutes is
    // 36:00, one past the last accepted 35:59.
    const std::vector<Case> cases = {
        {"function key 41", 9, "41", 6, "00:00"},
        {"function key -1", 14, "-1", 9, "00:00"},
        {"function key not a number", 9, "F1", 6, "00:00"},
        {"window start not a number", 12, "abc", 6, "00:00"},
        {"window end beyond 35:59", 18, "2160", 9, "00:00"},
        {"band type 4", 22, "4", 13, "00:00"},
        {"band type -1", 22, "-1", 13, "00:00"},
        {"band end not a number", 24, "", 13, "00:00"},
    };
    WriteDayFiles({{kMonday, "07:00:00"}, {kMonday, "18:00:00"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are restored first, so that exactly one item is wrong in each case and the
        // previous case's value is gone.
        Mod_TSAIniFile::fnc_DefaultTimeShifts();
        Item(1, 1, c.item) = c.value;
        // The log is appended to by each run of the year; without removing it the count below
        // would include earlier cases.
        QFile::remove(Path(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        ASSERT_TRUE(Run(1, kMonday, kMonday).ok);
        ASSERT_EQ(view.rows.size(), 2u);
        // The column is a sub-item number, one higher than the index into the texts.
        EXPECT_EQ(view.Texts()[0][c.column - 1], c.shown);
        const QString log = ErrorLog();
        // The warning appears once in a run, however often the item is consulted.
        EXPECT_EQ(log.count("Work schedule items no editor stores"), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("1-1 item %1 = \"%2\"").arg(c.item).arg(c.value)))
            << log.toStdString();
    }
}

TEST_F(Engine, UnreadableDayFileEndsTheRun) {
    WriteDayFiles({{kMonday, "08:00:00"}});
    // Tuesday is unreadable while Monday is fine. The run must stop before writing any row,
    // because a day that could not be read would look like an absence.
    MakeFolder("History/H2024-05-07.TXT");  // there, but no file to read
    const auto result = Run(1, kMonday, kTuesday);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(view.rows.empty()) << "never a report of absences";
    ASSERT_FALSE(view.messages.isEmpty());
    // The error takes the place of "Finished" as the last message.
    EXPECT_TRUE(view.messages.last().startsWith("History of 2024-05-07 could not be read"))
        << view.messages.last().toStdString();
    EXPECT_TRUE(ErrorLog().contains("History of 2024-05-07 could not be read"));
    EXPECT_TRUE(ErrorLog().contains("F_TSAAttendance - Running_err"));
    EXPECT_EQ(view.busy_changes, QList<bool>({true, false}));
}

// A missing file is different from an unreadable one: it means that nothing happened that day, so
// the run succeeds and reports an absence.
TEST_F(Engine, MissingDayFileIsADayWithoutEvents) {
    const auto result = Run(1, kMonday, kMonday);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(view.Texts().at(0)[15], "Absence");
}

TEST_F(Engine, FailingQueryEndsTheRun) {
    ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path(), {"DROP TABLE History"}));
    // The connection works and only the History table is gone, so the error reported must be the
    // one from the query.
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    ::Setup().DatabaseType = 1;
    const auto result = Run(1, kMonday, kMonday);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(view.rows.empty());
    EXPECT_TRUE(view.messages.last().contains(result.error)) << view.messages.last().toStdString();
    EXPECT_TRUE(ErrorLog().contains(result.error));
}

TEST_F(Engine, MoreEventsThanA16BitCount) {
    std::vector<Event> events;
    // 40000 exceeds 32767, the largest signed 16-bit number. The remainder by 36000 keeps the
    // times within ten hours, 08:00:00 to 17:59:59, after which they start again from 08:00.
    for (int i = 0; i < 40000; ++i)
        events.push_back({kMonday, QTime(8, 0).addSecs(i % 36000).toString("HH:mm:ss")});
    // The earliest time comes last in the list, so the IN is right only if the events beyond the
    // 16-bit limit are read too.
    events.push_back({kMonday, "07:59:00"});
    WriteDayFiles(events);
    const auto result = Run(1, kMonday, kMonday);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.gathered, 40001u);
    EXPECT_EQ(view.Texts()[0][5], "07:59");
    EXPECT_EQ(view.Texts()[0][8], "17:59");
}

// PumpEvents may let the user press the button again in the middle of a run. The second run has to
// be turned away without disturbing the gathered events of the first.
TEST_F(Engine, ASecondRunDuringPumpingIsRefused) {
    struct Reentering : attendancetest::RecordingView {
        TimeShiftEngine* engine = nullptr;
        attendance::RunResult inner;
        void PumpEvents() override {
            // Only the first pump starts the inner run. It gets a view of its own, so anything it
            // wrote would not mix with the rows of the outer run.
            if (pumps++ == 0) {
                attendancetest::RecordingView other;
                inner = engine->Running({}, attendance::TimeShiftInputs::FromProgram(), other);
            }
        }
    } reentering;
    reentering.engine = &engine;
    attendance::TimeShiftReportParams p;
    p.ReportScope = 1;
    p.ReportKind = 1;
    p.ReportUser = 1;
    p.ReportStartDay = p.ReportEndDay = "2024-05-06";
    EXPECT_TRUE(engine.Running(p, attendance::TimeShiftInputs::FromProgram(), reentering).ok);
    EXPECT_FALSE(reentering.inner.ok);
    // Kim's row and the separator: the outer run finished as if nothing had come between.
    EXPECT_EQ(reentering.rows.size(), 2u);
}

// The same events from each home of the history give the same rows.
class Sources : public AttendanceWorld,
                public ::testing::WithParamInterface<managertest::Backend> {};

TEST_P(Sources, SameRowsAsDayFiles) {
    SetUsers({{"00000042", "Kim", "Dev", "1"}, {"00000077", "Lee", "Ops", "1"}});
    // With the OUT window open until 30:00, Tuesday's 01:30 counts for Monday, so both sources
    // have to deliver the neighbouring day correctly.
    Item(1, 1, 18) = "1800";
    // The events include one ten seconds after midnight, a denied one and one on the day after the
    // range, which both sources must treat alike.
    const std::vector<Event> events = {
        {kMonday, "08:50:40"},
        {kMonday, "18:20:10"},
        {kMonday, "09:30:00", "00000077"},
        {kTuesday, "00:00:10", "00000077"},
        {kTuesday, "01:30:00"},
        {kTuesday, "08:59:00"},
        {kTuesday, "12:00:00", "00000042", "Main Door", "F1-0", "Denied"},
        {kSunday, "08:00:00"},
        {kSunday, "19:00:00"},
        {kSunday.addDays(1), "01:00:00", "00000077"},
    };
    WriteDayFiles(events);
    ASSERT_TRUE(Run(1, kMonday, kSunday, 2, 1).ok);
    const auto from_files = view.Texts();
    // Two users with seven days and one separator each make 16 lines.
    ASSERT_EQ(from_files.size(), 16u) << "seven days and a separator each";

    // Placed after the day-file run, so that part is still checked where no server is available.
    if (GetParam() == managertest::Backend::Postgres && !managertest::PostgresAvailable())
        GTEST_SKIP() << "no PostgreSQL server";
    // The history moves to the table before the rows are inserted, and the second run uses the
    // same parameters, so a difference can only come from the source.
    ASSERT_TRUE(UseHistoryTable(GetParam()));
    ASSERT_TRUE(InsertRows(events));
    const auto result = Run(1, kMonday, kSunday, 2, 1);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(view.Texts(), from_files);
}

// Runs the comparison once for each backend and puts the backend's name into the test name, so a
// failure shows which one differs.
INSTANTIATE_TEST_SUITE_P(Table, Sources,
                         ::testing::Values(managertest::Backend::Sqlite,
                                           managertest::Backend::Postgres),
                         managertest::BackendName);

}  // namespace
