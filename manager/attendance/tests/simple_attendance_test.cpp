// The simple attendance sheet without widgets: the hand-worked day texts, the fold of the
// history into first IN and last OUT, what is passed over, and the same rows from every home
// of the history.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>

#include "attendance/simple_attendance.h"
#include "attendance_world.h"
#include "data/mod_database.h"
#include "testing/database_backends.h"
#include "testing/schema_database.h"

namespace {

using attendance::SimpleAttendanceParams;
using attendancetest::Event;

const QDate kMonday(2024, 5, 6);
const QDate kTuesday(2024, 5, 7);
const QDate kWednesday(2024, 5, 8);

// Seconds since midnight, or -1 when the text does not parse. The empty text of a case with no IN
// or no OUT takes that path, so -1 is how a missing time reaches SimpleDay; "08:50:00" gives
// 31800.
int Seconds(const char* hhnnss) {
    const QTime t = QTime::fromString(QString::fromLatin1(hhnnss), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : -1;
}

// Each case is judged against typical times of 09:00 and 18:00, passed as 32400 and 64800 seconds.
// Arrival is IN minus 09:00 and is Good up to and including 0; departure is OUT minus 18:00 and is
// Good only above 0.
TEST(SimpleDay, HandWorkedTexts) {
    struct Case {
        const char *in, *out;  // "" for none
        QStringList texts;     // IN, OUT, work time, arrival, departure
    };
    // A difference of exactly 0 is written "-00:00:00" and counts as Good for the arrival but Bad
    // for the departure. An IN of 00:00:00 is still shown, yet it yields no work time and no
    // arrival status, while an OUT of 18:00:01 beside it is judged on its own. For 09:05:30 to
    // 17:59:59 the work time is 08:54:29, the arrival 5:30 late and the departure one second
    // short.
    const Case cases[] = {
        {"08:50:00",
         "18:20:00",
         {"08:50:00", "18:20:00", "09:30:00", "(-00:10:00): Good", "(+00:20:00): Good"}},
        {"09:00:00",
         "18:00:00",
         {"09:00:00", "18:00:00", "09:00:00", "(-00:00:00): Good", "(-00:00:00): Bad"}},
        {"08:50:00",
         "08:50:00",
         {"08:50:00", "08:50:00", "00:00:00", "(-00:10:00): Good", "(-09:10:00): Bad"}},
        {"09:05:30",
         "17:59:59",
         {"09:05:30", "17:59:59", "08:54:29", "(+00:05:30): Bad", "(-00:00:01): Bad"}},
        {"00:00:00", "00:00:00", {"00:00:00", "00:00:00", "--", "--", "--"}},
        {"00:00:00", "18:00:01", {"00:00:00", "18:00:01", "--", "--", "(+00:00:01): Good"}},
        {"", "", {"--", "--", "--", "--", "--"}},
        {"08:00:00", "", {"08:00:00", "--", "--", "(-01:00:00): Good", "--"}},
        // Only when IN and OUT are chosen differently: the last OUT before the first IN. The
        // work time is negative and signed once, not "00:-29:-45" field by field.
        {"10:00:00",
         "09:30:15",
         {"10:00:00", "09:30:15", "-00:29:45", "(+01:00:00): Bad", "(-08:29:45): Bad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " / " + c.out);
        const auto t = attendance::SimpleDay(Seconds(c.in), Seconds(c.out), 9 * 3600, 18 * 3600);
        EXPECT_EQ(QStringList({t.in, t.out, t.work, t.arrival, t.departure}), c.texts);
    }
}

// Stands in for the window. SetProgress overwrites its two numbers, so after a search they hold
// the last report made; the rows are filled in by Sheet::Search and not by the engine.
struct RecordingSheet : attendance::SimpleAttendanceView {
    void SetProgress(int maximum, int value) override {
        progress_max = maximum;
        progress = value;
    }
    QList<QStringList> rows;
    int progress = 0, progress_max = 0;
};

// Fixture with three users, of whom a search takes the first two unless told otherwise. Users are
// numbered from 1, so {1, 2} means Kim and Lee, and Park serves as the user whose events must not
// show up.
class Sheet : public attendancetest::AttendanceWorld {
  protected:
    void SetUp() override {
        AttendanceWorld::SetUp();
        SetUsers({{"00000042", "Kim", "Dev", "1"},
                  {"00000077", "Lee", "Ops", "1"},
                  {"00000099", "Park", "Dev", "1"}});
        // Only Kim has a company ID, so the rows cover both forms of the user cell: "00000042
        // (C42)" and, for Lee, "00000077 ()".
        members::Users().CompanyID[1] = "C42";
        params.start = kMonday;
        params.end = kWednesday;
    }
    attendance::SimpleAttendanceResult Search(std::vector<int> selected = {1, 2}) {
        // The recorder is replaced before each search, so a test that searches several times sees
        // only the rows of the latest one.
        sheet = RecordingSheet{};
        const auto result = search.Search(params, attendance::SimpleAttendanceInputs::FromProgram(),
                                          selected, sheet);
        // Checked on failed searches too: the count in the result and the rows that can be fetched
        // must agree even when both are 0.
        EXPECT_EQ(result.rows, search.RowCount());
        for (size_t r = 0; r < search.RowCount(); ++r) {
            const attendance::SimpleAttendanceRow row = search.Row(r);
            // The first cell is dropped, as it is the key column the window hides. Indexes here
            // are therefore one lower than the window's columns: 0 is the user, 2 the date, 3 the
            // IN and 4 the OUT.
            sheet.rows << QStringList(row.begin() + 1, row.end());
        }
        return result;
    }
    // IN, OUT, work time and the statuses of a row.
    QStringList Times(int row) const { return sheet.rows.at(row).mid(3, 5); }

    SimpleAttendanceParams params;
    attendance::SimpleAttendance search;
    RecordingSheet sheet;
};

// Rows run user by user and day by day within a user: rows 0 to 2 are Kim's three days, rows 3 to
// 5 Lee's. Two users over three days give six rows whether or not there were events.
TEST_F(Sheet, RowsForEverySelectedUserAndDay) {
    WriteDayFiles({{kMonday, "08:50:00"},
                   {kMonday, "18:20:00"},
                   {kMonday, "12:00:00", "00000042", "Main Door", "F1-0", "Denied"},
                   {kWednesday, "08:55:00", "00000077"},
                   {kWednesday, "07:00:00", "00000099"}});
    const auto result = Search();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(sheet.rows.size(), 6);
    EXPECT_EQ(sheet.rows[0],
              QStringList({"00000042 (C42)", "Kim", "2024-05-06", "08:50:00", "18:20:00",
                           "09:30:00", "(-00:10:00): Good", "(+00:20:00): Good", "Dev"}));
    // A day without events between days with events keeps its own row and date.
    EXPECT_EQ(sheet.rows[1], QStringList({"00000042 (C42)", "Kim", "2024-05-07", "--", "--", "--",
                                          "--", "--", "Dev"}));
    EXPECT_EQ(sheet.rows[2][2], "2024-05-08");
    // One event alone is both first IN and last OUT. 08:55 to 08:55 gives a work time of 0, an
    // arrival 5 minutes early and a departure 9:05 before 18:00.
    EXPECT_EQ(sheet.rows[5],
              QStringList({"00000077 ()", "Lee", "2024-05-08", "08:55:00", "08:55:00", "00:00:00",
                           "(-00:05:00): Good", "(-09:05:00): Bad", "Ops"}));
    EXPECT_EQ(sheet.progress, 3);
    EXPECT_EQ(sheet.progress_max, 3);
}

// A choice has a key and a controller, and an unset part does not restrict. When both are set, an
// event has to match both.
TEST_F(Sheet, InAndOutChosenByKeyAndController) {
    // The events differ in key, door and time so that each choice picks a distinct one. The last
    // door is spelled in lower case, which sets it apart from "Main Door".
    WriteDayFiles({{kMonday, "07:30:00", "00000042", "Side Door", "F1-0"},
                   {kMonday, "08:40:00", "00000042", "Main Door", "F1-1"},
                   {kMonday, "08:50:00", "00000042", "Main Door", "F1-0"},
                   {kMonday, "18:10:00", "00000042", "Main Door", "F1-2"},
                   {kMonday, "18:30:00", "00000042", "Side Door", "F1-2"},
                   {kMonday, "19:00:00", "00000042", "main door", "F1-2"}});
    params.end = kMonday;
    struct Case {
        const char* name;
        attendance::SimpleChoice in, out;
        const char *first_in, *last_out;
    };
    // With key F1-0 and "Main Door", 07:30 falls out by its door and 08:40 by its key, which
    // leaves 08:50. With "Main Door" alone for OUT, 19:00 falls out by its spelling and 18:30 by
    // its door, which leaves 18:10. A key that no event carries leaves the OUT empty and does not
    // touch the IN.
    const Case cases[] = {
        {"all", {}, {}, "07:30:00", "19:00:00"},
        {"key F1-0 in", {"F1-0", {}}, {}, "07:30:00", "19:00:00"},
        {"key and door in", {"F1-0", "Main Door"}, {}, "08:50:00", "19:00:00"},
        {"door out, exact case", {}, {{}, "Main Door"}, "07:30:00", "18:10:00"},
        {"key out", {}, {"F1-2", {}}, "07:30:00", "19:00:00"},
        {"key out nowhere", {}, {"F4-9", {}}, "07:30:00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // IN and OUT are chosen separately over the same day file; only the parameters change from
        // case to case.
        params.in = c.in;
        params.out = c.out;
        ASSERT_TRUE(Search({1}).ok);
        ASSERT_EQ(sheet.rows.size(), 1);
        EXPECT_EQ(Times(0)[0], c.first_in);
        // An empty expectation stands for a missing time, which the sheet writes as "--".
        EXPECT_EQ(Times(0)[1], QString(c.last_out).isEmpty() ? "--" : c.last_out);
    }
}

TEST_F(Sheet, UsersFoundByPaddedIdAndOthersIgnored) {
    // The event ID "42" is padded to "00000042" and becomes Kim's first IN. Were it passed over,
    // the IN would be 09:00. The ID ending in 55 belongs to no user and must not end up on
    // anyone's row.
    WriteDayFiles({{kMonday, "08:00:00", "42"},
                   {kMonday, "09:00:00", "00000042"},
                   {kMonday, "07:00:00", "00000055"},
                   {kMonday, "06:00:00", "00000099"}});  // not selected
    params.end = kMonday;
    ASSERT_TRUE(Search({1, 2}).ok);
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(Times(0).mid(0, 2), QStringList({"08:00:00", "09:00:00"}));
    EXPECT_EQ(Times(1).mid(0, 2), QStringList({"--", "--"}));
}

// Eight-digit IDs are found by number, the others by their text: the same users as a lookup of
// the padded text finds, the first of two equal IDs taking the events.
TEST_F(Sheet, UserIdsOfEveryForm) {
    // Two users share an ID, one has nine digits, one has letters and one has only two digits, so
    // both ways of finding a user are covered.
    SetUsers({{"00000042", "Kim", "Dev", "1"},
              {"00000042", "Twin", "Dev", "1"},
              {"123456789", "Long", "Dev", "1"},
              {"A17", "Text", "Dev", "1"},
              {"77", "Short", "Dev", "1"}});
    // Seven digits are padded to eight and reach Kim. "12345678" has eight digits but belongs to
    // nobody, and "a17" differs from "A17" in case.
    WriteDayFiles({{kMonday, "08:00:00", "0000042"},
                   {kMonday, "08:10:00", "123456789"},
                   {kMonday, "08:20:00", "A17"},
                   {kMonday, "08:30:00", "77"},  // padded to 00000077: nobody
                   {kMonday, "08:40:00", "12345678"},
                   {kMonday, "08:50:00", "a17"}});
    params.end = kMonday;
    ASSERT_TRUE(Search({1, 2, 3, 4, 5}).ok);
    ASSERT_EQ(sheet.rows.size(), 5);
    // By user: Kim takes 08:00, her twin gets nothing, Long and Text are found by their own texts,
    // and Short stays empty because the padded event ID no longer equals the stored "77".
    const char* const first_in[] = {"08:00:00", "--", "08:10:00", "08:20:00", "--"};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Times(r)[0], first_in[r]) << "row " << r;
}

TEST_F(Sheet, UnreadableLinesAreSkippedAndCounted) {
    // Written as raw text because WriteDayFiles takes well-formed events. Each bad line carries an
    // hour before 08:50:40 or an impossible one, so accepting one of the 07:00 lines would show up
    // as a wrong IN.
    WriteFile(
        "History/H2024-05-06.TXT",
        "\"ACC,2024-05-06,08:50:40,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,07:00:00,Main Door,Granted,00000042\"\r\n"
        "\"ACC,2024-05-06,7:00:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,24:00:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,07:6a:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,07:00:00,Main Door,Denied,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\r\n"
        "\"ACC,2024-05-06,18:20:10.5,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0\"\r\n");
    params.end = kMonday;
    const auto result = Search({1});
    ASSERT_TRUE(result.ok);
    // The four are the line cut off after the ID, the one-digit hour, hour 24 and the letter in
    // the minutes. The denied event and the blank line are passed over without being counted. The
    // last line counts as readable although it lacks the twelfth field and has a fraction of a
    // second.
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_EQ(Times(0).mid(0, 2), QStringList({"08:50:40", "18:20:10"}));
}

// The limit includes both ends, so the last day is the start plus 100: 2024-05-06 gives
// 2024-08-14. The search shortens a longer period without failing.
TEST_F(Sheet, PeriodIsAtMost101Days) {
    params.end = kMonday.addDays(150);
    ASSERT_TRUE(Search({1}).ok);
    ASSERT_EQ(sheet.rows.size(), 101);
    EXPECT_EQ(sheet.rows.last()[2], kMonday.addDays(100).toString(Qt::ISODate));
    // An end before the start is a successful search of no days. The search itself does not move
    // the end date; the window does that in its date pickers.
    params.end = kMonday.addDays(-1);
    ASSERT_TRUE(Search({1}).ok);
    EXPECT_TRUE(sheet.rows.isEmpty());
}

TEST_F(Sheet, UnreadableDayFileEndsTheSearchWithoutRows) {
    WriteDayFiles({{kMonday, "08:00:00"}});
    // A folder under the day file's name exists but cannot be opened as a file, which sets this
    // case apart from a missing day file. Monday is readable, and even so none of its rows may be
    // kept.
    MakeFolder("History/H2024-05-07.TXT");  // there, but no file to read
    const auto result = Search();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.startsWith("History of 2024-05-07 could not be read"))
        << result.error.toStdString();
    EXPECT_TRUE(sheet.rows.isEmpty()) << "never a sheet of absences";
}

TEST_F(Sheet, FailingQueryEndsTheSearchWithoutRows) {
    ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path(), {"DROP TABLE History"}));
    // The connection has to succeed, so that the error comes from the query on the dropped table
    // and not from connecting.
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    ::Setup().DatabaseType = 1;
    const auto result = Search();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(sheet.rows.isEmpty());
}

// The same events from each home of the history give the same rows.
class Sources : public Sheet, public ::testing::WithParamInterface<managertest::Backend> {};

// The day files give the reference rows, and the table of the backend under test must then
// reproduce them cell by cell.
TEST_P(Sources, SameRowsAsDayFiles) {
    // Besides plain days the list holds a midnight event, a denied one, and one event on the day
    // before and the day after the period, where a date condition in a query could differ from
    // picking files by name.
    const std::vector<Event> events = {
        {kMonday, "08:50:40"},
        {kMonday, "18:20:10", "00000042", "Side Door", "F1-2"},
        {kMonday, "09:30:00", "00000077"},
        {kMonday, "00:00:00", "00000099"},
        {kTuesday.addDays(-2), "08:00:00"},  // before the period
        {kWednesday, "08:59:00"},
        {kWednesday, "12:00:00", "00000042", "Main Door", "F1-0", "Denied"},
        {kWednesday, "19:00:00", "00000077", "Main Door", "F1-2"},
        {kWednesday.addDays(1), "01:00:00", "00000077"},  // after it
    };
    // Restricting OUT to F1-2 makes the two sources agree on the key field as well, and leaves
    // days with an IN but no OUT.
    params.out = {QStringLiteral("F1-2"), std::nullopt};
    WriteDayFiles(events);
    ASSERT_TRUE(Search({1, 2, 3}).ok);
    const QList<QStringList> from_files = sheet.rows;
    ASSERT_EQ(from_files.size(), 9);
    // 08:50:40 to 18:20:10 is 9:29:30, with the arrival 9:20 early and the departure 20:10 late.
    EXPECT_EQ(Times(0), QStringList({"08:50:40", "18:20:10", "09:29:30", "(-00:09:20): Good",
                                     "(+00:20:10): Good"}));
    // Row 6 is Park's Monday. The midnight IN survives as a text but gives no work time and no
    // arrival status.
    EXPECT_EQ(Times(6), QStringList({"00:00:00", "--", "--", "--", "--"}));

    // The skip comes after the day-file checks, so those still run where there is no server.
    if (GetParam() == managertest::Backend::Postgres && !managertest::PostgresAvailable())
        GTEST_SKIP() << "no PostgreSQL server";
    ASSERT_TRUE(UseHistoryTable(GetParam()));
    ASSERT_TRUE(InsertRows(events));
    const auto result = Search({1, 2, 3});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(sheet.rows, from_files);
}

INSTANTIATE_TEST_SUITE_P(Table, Sources,
                         ::testing::Values(managertest::Backend::Sqlite,
                                           managertest::Backend::Postgres),
                         managertest::BackendName);

}  // namespace
