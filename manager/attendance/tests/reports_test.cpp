// The access and user reports by time shift, headless: what the tick lists let through, the
// rows and status they show, the CSV they save, and the history's failures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "attendance/f_tsaattendance.h"
#include "attendance/f_tsaviewevent.h"
#include "attendance/f_tsaviewuserdb.h"
#include "attendance/user_time_shift.h"
#include "attendance_world.h"
#include "config/caption_table.h"
#include "config/list_export.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "testing/database_backends.h"
#include "testing/schema_database.h"

namespace {

using attendancetest::AttendanceWorld;
using attendancetest::Event;

// The day-file names and the expected row texts below spell this date out as 2024-05-06, so
// changing it here alone breaks them.
const QDate kMonday(2024, 5, 6);

// Setting the state on the item makes the list signal a change, which is how the form's tick rule
// gets to run without a mouse. Setting a state the item already has changes nothing and signals
// nothing.
void Tick(QListWidget* list, int row, bool on) {
    list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Unticks "All" by ticking the given items (the rule does it), or ticks nothing at all.
void Only(QListWidget* list, std::initializer_list<int> rows) {
    // With no rows the loop below does nothing and "All" would stay ticked, so the empty choice
    // has to untick row 0 itself.
    if (rows.size() == 0) Tick(list, 0, false);
    for (int r : rows) Tick(list, r, true);
}

// Gives row numbers rather than captions, so the expectations don't depend on language or list
// contents; {"0"} means that just "All" is ticked.
QStringList Ticks(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << QString::number(i);
    return out;
}

// Keeps the order on screen, so comparing with it checks the sorting of the rows as well as which
// ones are there.
QStringList Column(const QTreeWidget* list, int column) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(column);
    return out;
}

// Copies the cell texts out, so the result of one search can still be compared after the next
// search has refilled the list.
std::vector<QStringList> Rows(const QTreeWidget* list) {
    std::vector<QStringList> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < list->columnCount(); ++c) row << list->topLevelItem(i)->text(c);
        out.push_back(row);
    }
    return out;
}

// Does nothing while PORTORA_SCREENSHOTS is unset or empty. The result of the save is ignored, so
// a bad folder fails no test.
void SaveShot(QWidget& w, const char* name) {
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        w.grab().save(shots + u'/' + QLatin1String(name));
}

// Answers the save question at once with a preset path, as a real file dialog would wait for a
// user. The path has to be set before the button is clicked.
struct Chooser : SaveFileChooser {
    QString path;
    QString ChooseSaveFile(const QString&, const QString&) override { return path; }
};

// Holds at most one window of each report, over three users who differ in shift, department and
// position, so that a filter's result can be told from the IDs alone.
class Reports : public AttendanceWorld {
  protected:
    void SetUp() override {
        AttendanceWorld::SetUp();
        // Kim and Lee on shifts 1 and 2; Park's "None" department and position list nowhere.
        SetUsers({{"00000042", "Kim", "Dev", "1"},
                  {"00000077", "Lee", "Ops", "2"},
                  {"00000088", "Park", "None", "2"}});
        // The table counts from 1 in the order given to SetUsers, so index 1 is Kim, 2 is Lee and
        // 3 is Park. SetUsers takes no position or company ID, hence these are filled in
        // afterwards.
        members::UserTable& t = members::Users();
        t.Position[1] = "Manager";
        t.Position[2] = "Engineer";
        t.Position[3] = "None";
        t.CompanyID[1] = "C-1";
        t.CompanyID[2] = "C-2";
        t.CompanyID[3] = "C-3";
    }
    void TearDown() override {
        // The windows go before the base class takes down the surroundings they were opened in.
        event.reset();
        user.reset();
        AttendanceWorld::TearDown();
    }
    // A second call builds the new window first and then destroys the old one, so a reference from
    // an earlier call must not be used after it. The dates are set here because a new window
    // starts with yesterday to today, which would miss the events of the fixed test days.
    F_TSAViewEvent& OpenEvents(const QDate& first = kMonday, const QDate& last = kMonday) {
        event = std::make_unique<F_TSAViewEvent>();
        event->show();
        event->DTPickerStart->setDate(first);
        event->DTPickerEnd->setDate(last);
        return *event;
    }
    F_TSAViewUserDB& OpenUsers() {
        user = std::make_unique<F_TSAViewUserDB>();
        user->show();
        return *user;
    }
    // The combo indexes equal the hour and minute they show, so the numbers can be passed straight
    // through. OpenEvents has to come first, as the pointer is null until then.
    void Window(int start_h, int start_m, int end_h, int end_m) {
        event->CboStimeH->setCurrentIndex(start_h);
        event->CboStimeM->setCurrentIndex(start_m);
        event->CboEtimeH->setCurrentIndex(end_h);
        event->CboEtimeM->setCurrentIndex(end_m);
    }
    // Both are null until the matching Open function runs.
    std::unique_ptr<F_TSAViewEvent> event;
    std::unique_ptr<F_TSAViewUserDB> user;
};

TEST_F(Reports, AccessReportOpensWithEveryAllTicked) {
    F_TSAViewEvent& w = OpenEvents();
    EXPECT_EQ(w.windowTitle(), "Access Report");
    // OpenEvents has already overwritten the dates of its window, so the defaults are checked on
    // an untouched one.
    F_TSAViewEvent fresh;
    EXPECT_EQ(fresh.DTPickerStart->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(fresh.DTPickerEnd->date(), QDate::currentDate());
    // Hour "23" and minute "59" joined, which makes the default window reach to the end of the
    // day.
    EXPECT_EQ(fresh.CboEtimeH->currentText() + fresh.CboEtimeM->currentText(), "2359");
    EXPECT_EQ(fresh.LabelPercent->text(), "State");
    for (QListWidget* list :
         {fresh.ListTimeShift, fresh.ListPlace, fresh.ListDep, fresh.ListPos, fresh.ListFkey})
        EXPECT_EQ(Ticks(list), QStringList{"0"}) << list->objectName().toStdString();
    EXPECT_EQ(fresh.ListTimeShift->count(), 11) << "ten shifts whatever TotalTS says";
    EXPECT_EQ(fresh.ListTimeShift->item(0)->text(), "All Time Shift");
    // Row 0 is "All", leaving forty function keys; F1-0 is row 1 and F1-1 is row 2, which the
    // filter test relies on.
    EXPECT_EQ(fresh.ListFkey->count(), 41);
    EXPECT_EQ(fresh.ListDep->count(), 3) << "Dev and Ops; None is no department";
    // "All" is row 0 and Manager row 1; Park's "None" adds no row.
    EXPECT_EQ(fresh.ListPos->item(2)->text(), "Engineer");
}

TEST_F(Reports, EveryCaptionFindsItsControl) {
    F_TSAViewEvent events;
    F_TSAViewUserDB users;
    int forms = 0;
    for (const Mod_MutiLanguage::FormCaptions& f : Mod_MutiLanguage::AllFormCaptions()) {
        QWidget* form = QLatin1String(f.form) == QLatin1String("F_TSAViewEvent")
                            ? static_cast<QWidget*>(&events)
                        : QLatin1String(f.form) == QLatin1String("F_TSAViewUserDB") ? &users
                                                                                    : nullptr;
        // The caption tables cover other forms too; those are passed over here.
        if (!form) continue;
        ++forms;
        // ApplyCaptions returns the captions it could not place, so an empty list means each one
        // found its control.
        EXPECT_EQ(ApplyCaptions(form, f.rows, Mod_LanguageTable::LanguageTable()), QStringList())
            << f.form;
    }
    // Without this count a form name that no longer matches would be skipped above and the test
    // would pass having checked nothing.
    EXPECT_EQ(forms, 2);
    EXPECT_EQ(events.SSTab4->tabText(0), "Function Key");
    EXPECT_EQ(users.findChild<QWidget*>("Frame1_2")->property("title").toString(),
              "Select Department");
}

TEST_F(Reports, TickRule) {
    F_TSAViewEvent& w = OpenEvents();
    QListWidget* dep = w.ListDep;
    struct Step {
        int row;
        bool on;
        QStringList ticked;
    };
    // The steps build on each other in one list that starts with just "All" ticked. Ticking 1
    // drops "All", ticking 2 adds to it, and ticking 0 clears the rest. Unticking the last item
    // leaves the list empty; it does not bring "All" back.
    for (const Step& s :
         {Step{1, true, {"1"}}, Step{2, true, {"1", "2"}}, Step{1, false, {"2"}},
          Step{0, true, {"0"}}, Step{0, false, {}}, Step{2, true, {"2"}}, Step{2, false, {}}}) {
        SCOPED_TRACE(testing::Message() << s.row << " " << s.on);
        Tick(dep, s.row, s.on);
        EXPECT_EQ(Ticks(dep), s.ticked);
    }
}

// The vector: one day-file line, saved as the report's CSV row.
TEST_F(Reports, AccessReportCsvRow) {
    // One pair of quotes encloses the whole line of twelve fields, not each field. The report
    // joins date and time, which makes eleven columns.
    WriteFile("History/H2024-05-06.TXT",
              "\"ACC,2024-05-06,08:50:40,Main Door,Granted,00000042,Kim,Dev,Card,Close,F1-0,"
              "by Card\"\r\n");
    F_TSAViewEvent& w = OpenEvents();
    w.cmdSearch->click();
    EXPECT_EQ(w.LabelPercent->text(), " Search Result : 1");
    EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->maximum());
    Chooser chooser;
    chooser.path = Path("access.csv");
    SaveFileChooser* previous_chooser = SetSaveFileChooser(&chooser);
    w.cmdPrint->click();
    // Put back right after the click and ahead of the ASSERT, which may leave the test early: the
    // chooser is a local object and must not stay installed once it is gone.
    SetSaveFileChooser(previous_chooser);
    const QList<QByteArray> lines = ReadFile("access.csv").split('\n');
    // Header, one row, and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 3);
    // Each field is followed by a comma, the last one too. The carriage return remains because the
    // split was made at the newline alone.
    EXPECT_EQ(lines[0],
              "Type,Date and Time,Controller,Event,User ID,User Name,Department,Door Mode,State,"
              "F-Key,Description,\r");
    // Type and description enclosed in double quotes, each quote doubled by the CSV.
    EXPECT_EQ(lines[1],
              "\"\"\"ACC\"\"\",2024-05-06 08:50:40,Main Door,Granted,00000042,Kim,Dev,Card,Close,"
              "F1-0,\"\"\"by Card\"\"\",\r");
}

// Times are compared by hour and minute: 08:59:59 counts as 08:59 and is inside 08:00 to 08:59,
// while 09:00:00 is out. The Denied event at noon lies within the full-day window and still must
// not be listed.
TEST_F(Reports, DailyWindowIgnoresSeconds) {
    WriteDayFiles({{kMonday, "07:59:59"},
                   {kMonday, "08:00:00"},
                   {kMonday, "08:59:59"},
                   {kMonday, "09:00:00"},
                   {kMonday, "23:59:30"},
                   {kMonday, "12:00:00", "00000042", "Main Door", "F1-0", "Denied"}});
    struct Case {
        int sh, sm, eh, em;
        QStringList times;
    };
    F_TSAViewEvent& w = OpenEvents();
    // The three searches share one window, so rows left over from the one before would show up as
    // a mismatch. In the last case the start, 09:01, is after the end, 09:00, and lists nothing
    // rather than running on past midnight.
    for (const Case& c : {Case{0,
                               0,
                               23,
                               59,
                               {"2024-05-06 07:59:59", "2024-05-06 08:00:00", "2024-05-06 08:59:59",
                                "2024-05-06 09:00:00", "2024-05-06 23:59:30"}},
                          Case{8, 0, 8, 59, {"2024-05-06 08:00:00", "2024-05-06 08:59:59"}},
                          Case{9, 1, 9, 0, {}}}) {
        SCOPED_TRACE(c.sh * 100 + c.sm);
        Window(c.sh, c.sm, c.eh, c.em);
        w.cmdSearch->click();
        EXPECT_EQ(Column(w.ListEvent, 1), c.times);
        EXPECT_EQ(w.LabelPercent->text(), " Search Result : " + QString::number(c.times.size()));
    }
}

// A reversed date range is an ordinary search with no hits: a count of 0, no failure text, and the
// button ready again.
TEST_F(Reports, EndBeforeStartListsNothing) {
    WriteDayFiles({{kMonday, "08:00:00"}});
    F_TSAViewEvent& w = OpenEvents(kMonday, kMonday.addDays(-1));
    w.cmdSearch->click();
    EXPECT_EQ(w.ListEvent->topLevelItemCount(), 0);
    EXPECT_EQ(w.LabelPercent->text(), " Search Result : 0");
    EXPECT_TRUE(w.cmdSearch->isEnabled());
}

TEST_F(Reports, FiltersOfTheFiveLists) {
    // Ghost is in no user table: active shift and position filters drop him.
    WriteDayFiles({{kMonday, "08:00:00", "00000042", "Main Door", "F1-0"},
                   {kMonday, "08:01:00", "00000077", "Back Door", "F1-1"},
                   {kMonday, "08:02:00", "00000099", "Main Door", "F1-1"},
                   {kMonday, "08:03:00", "00000088", "Back Door", "F1-0"}});
    struct Case {
        const char* name;
        std::function<void(F_TSAViewEvent&)> ticks;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {"all", [](F_TSAViewEvent&) {}, {"00000042", "00000077", "00000099", "00000088"}},
        {"shift 1", [](F_TSAViewEvent& w) { Only(w.ListTimeShift, {1}); }, {"00000042"}},
        {"shifts 1 2",
         [](F_TSAViewEvent& w) {
             // Ticks within one list add up: shift 1 gives Kim, and shift 2 adds Lee and Park.
             Only(w.ListTimeShift, {1, 2});
         },
         {"00000042", "00000077", "00000088"}},
        {"no shift", [](F_TSAViewEvent& w) { Only(w.ListTimeShift, {}); }, {}},
        {"Engineer", [](F_TSAViewEvent& w) { Only(w.ListPos, {2}); }, {"00000077"}},
        {"Manager and Engineer",
         [](F_TSAViewEvent& w) {
             // Both named positions are ticked, yet Park stays out, since his "None" matches no
             // row. That makes this different from leaving "All" ticked, which lets him and the
             // unknown user through.
             Only(w.ListPos, {1, 2});
         },
         {"00000042", "00000077"}},
        {"Back Door", [](F_TSAViewEvent& w) { Only(w.ListPlace, {2}); }, {"00000077", "00000088"}},
        {"F1-1", [](F_TSAViewEvent& w) { Only(w.ListFkey, {2}); }, {"00000077", "00000099"}},
        // The department the event holds (the fixture writes "Dev" for all), not the user's.
        {"Dev",
         [](F_TSAViewEvent& w) { Only(w.ListDep, {1}); },
         {"00000042", "00000077", "00000099", "00000088"}},
        {"Ops", [](F_TSAViewEvent& w) { Only(w.ListDep, {2}); }, {}},
        {"shift 2 at Back Door",
         [](F_TSAViewEvent& w) {
             Only(w.ListTimeShift, {2});
             Only(w.ListPlace, {2});
         },
         {"00000077", "00000088"}},
    };
    // Set before the windows are opened, so that row 1 of the place list is Main Door and row 2
    // Back Door.
    site::Controllers().ControllerCount = 2;
    site::Controllers().ControllerName[1] = "Main Door";
    site::Controllers().ControllerName[2] = "Back Door";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that it starts with "All" ticked everywhere and not with
        // the ticks of the case before.
        F_TSAViewEvent& w = OpenEvents();
        c.ticks(w);
        w.cmdSearch->click();
        EXPECT_EQ(Column(w.ListEvent, 4), c.ids);
    }
    // The controller table is global, so it is emptied again for the tests that follow. The loop
    // uses EXPECT and not ASSERT, so a failing case still gets here.
    site::Controllers() = {};
}

TEST_F(Reports, At30001RowsTheRestIsDropped) {
    QByteArray day;
    for (int i = 0; i < 30002; ++i) {
        EventRecord r{"ACC",   "2024-05-06", QTime(0, 0).addSecs(i % 86400).toString("HH:mm:ss"),
                      "Main",  "Granted",    QString::number(i).rightJustified(8, u'0'),
                      "Kim",   "Dev",        "Card",
                      "Close", "F1-0",       "x"};
        day += engine::HistoryLine(r);
    }
    WriteFile("History/H2024-05-06.TXT", day);
    F_TSAViewEvent& w = OpenEvents();
    w.cmdSearch->click();
    // Has to be an ASSERT, as the next line reads row 30000 and would use a null item if the list
    // were shorter.
    ASSERT_EQ(w.ListEvent->topLevelItemCount(), 30001);
    EXPECT_EQ(w.ListEvent->topLevelItem(30000)->text(4), "00030000");
    EXPECT_EQ(w.LabelPercent->text(), " Search Result : 30001");
}

// Three of the six lines count as unreadable: the one with six fields, the time 8:52 without
// seconds and leading zero, and 24:00:00, which is no time of day. The blank line is neither shown
// nor counted. The last line is good although its description holds a comma and no line break
// follows it.
TEST_F(Reports, UnusableLinesAreSkippedAndCounted) {
    WriteFile("History/H2024-05-06.TXT",
              "\"ACC,2024-05-06,08:50:40,Main Door,Granted,00000042,Kim,Dev,Card,Close,F1-0,a\"\r\n"
              "\"ACC,2024-05-06,08:51:00,Main Door,Granted,00000042\"\r\n"
              "\r\n"
              "\"ACC,2024-05-06,8:52,Main Door,Granted,00000042,Kim,Dev,Card,Close,F1-0,b\"\r\n"
              "\"ACC,2024-05-06,24:00:00,Main Door,Granted,00000042,Kim,Dev,Card,Close,F1-0,c\"\r\n"
              "\"ACC,2024-05-06,08:53:00,Main Door,Granted,00000042,Kim,Dev,Card,Close,F1-0,d,e\"");
    F_TSAViewEvent& w = OpenEvents();
    w.cmdSearch->click();
    EXPECT_EQ(Column(w.ListEvent, 10), QStringList({"\"a\"", "\"d,e\""}));
    EXPECT_EQ(w.LabelPercent->text(), " Search Result : 2  (3 unreadable events skipped)");
}

TEST_F(Reports, TableRowsWithoutATimeAreSkippedAndCounted) {
    ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path()));
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    ::Setup().DatabaseType = 1;
    // The table lets through times that are no full HH:mm:ss; "8:52" and the empty one make the
    // two skipped events, and the search goes on past them.
    ASSERT_TRUE(InsertRows({{kMonday, "08:50:40"}, {kMonday, "8:52"}, {kMonday, ""}}));
    F_TSAViewEvent& w = OpenEvents();
    w.cmdSearch->click();
    EXPECT_EQ(Column(w.ListEvent, 1), QStringList{"2024-05-06 08:50:40"});
    EXPECT_EQ(w.LabelPercent->text(), " Search Result : 1  (2 unreadable events skipped)");
}

TEST_F(Reports, UnreadableDayFileEndsTheSearch) {
    WriteDayFiles({{kMonday, "08:00:00"}});
    MakeFolder("History/H2024-05-07.TXT");  // a folder where the day file should be
    WriteDayFiles({{kMonday.addDays(2), "08:00:00"}});
    // The bad day sits between two good ones, so the event of the first day has already been read
    // when the search fails and must still not appear.
    F_TSAViewEvent& w = OpenEvents(kMonday, kMonday.addDays(2));
    w.cmdSearch->click();
    EXPECT_EQ(w.ListEvent->topLevelItemCount(), 0) << "a partial result is not shown";
    EXPECT_TRUE(w.LabelPercent->text().startsWith(" Search failed : History file "))
        << w.LabelPercent->text().toStdString();
    // A bar short of its end tells a failed search from a finished one.
    EXPECT_LT(w.ProgressBar1->value(), w.ProgressBar1->maximum());
    // ASSERT guards the access to the first box below, and the count of one means the user is told
    // once, not once a day.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains("H2024-05-07.TXT"));
    EXPECT_TRUE(ErrorLog().contains("F_TSAViewEvent - cmdSearch_Click_err"));
    EXPECT_TRUE(ErrorLog().contains("H2024-05-07.TXT could not be read"));
    EXPECT_TRUE(w.cmdSearch->isEnabled());
    EXPECT_TRUE(w.cmdPrint->isEnabled());
}

TEST_F(Reports, FailingQueryEndsTheSearch) {
    // The connection itself works and it is the query that fails, because the table it reads has
    // been dropped.
    ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path(), {"DROP TABLE History"}));
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    ::Setup().DatabaseType = 1;
    F_TSAViewEvent& w = OpenEvents();
    w.cmdSearch->click();
    EXPECT_EQ(w.ListEvent->topLevelItemCount(), 0);
    EXPECT_TRUE(w.LabelPercent->text().startsWith(" Search failed : "));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The log must hold the very text the user saw in the box.
    EXPECT_TRUE(ErrorLog().contains(boxes.shown[0].text));
    EXPECT_TRUE(w.cmdSearch->isEnabled());
}

TEST_F(Reports, UserReportListsEveryUserByDefault) {
    F_TSAViewUserDB& w = OpenUsers();
    EXPECT_EQ(w.windowTitle(), "User Report");
    EXPECT_EQ(w.LabelPercent->text(), "State");
    // Row 3 is the third user, since row 0 is "All"; the ID and the name are parted by two spaces.
    EXPECT_EQ(w.ListUser->item(3)->text(), "00000088  Park");
    QString first_status;
    // The click returns after the whole search, so the opening status can only be caught from
    // within. The zero timer fires the first time the search lets events through; if it never did,
    // the text would stay empty and the check below fail.
    QTimer::singleShot(0, &w, [&] { first_status = w.LabelPercent->text(); });
    w.cmdSearch->click();
    EXPECT_EQ(first_status, "Search User : total user3");
    EXPECT_EQ(w.LabelPercent->text(), "Search Result : 3 / 3");
    ASSERT_EQ(w.ListResult->topLevelItemCount(), 3);
    // Index 1 is the second user, Lee, with her shift 2 shown as "TS-2".
    EXPECT_EQ(Rows(w.ListResult)[1],
              QStringList({"00000077", "Lee", "TS-2", "Ops", "Engineer", "C-2"}));
    SaveShot(w, "tsaviewuserdb.png");
}

TEST_F(Reports, UserReportFilters) {
    struct Case {
        const char* name;
        std::function<void(F_TSAViewUserDB&)> ticks;
        QStringList ids;
    };
    // A user has to pass each list: Park is user 3 and on shift 2, so together with shift 1 nobody
    // is left. With no user ticked the result is empty, too.
    const std::vector<Case> cases = {
        {"user 3, shift 2",
         [](F_TSAViewUserDB& w) { Only(w.ListUser, {3}), Only(w.ListTimeShift, {2}); },
         {"00000088"}},
        {"user 3, shift 1",
         [](F_TSAViewUserDB& w) { Only(w.ListUser, {3}), Only(w.ListTimeShift, {1}); },
         {}},
        {"shift 2",
         [](F_TSAViewUserDB& w) { Only(w.ListTimeShift, {2}); },
         {"00000077", "00000088"}},
        {"Ops", [](F_TSAViewUserDB& w) { Only(w.ListDep, {2}); }, {"00000077"}},
        {"Dev and Ops",
         [](F_TSAViewUserDB& w) {
             Only(w.ListDep, {1, 2});
         },
         {"00000042", "00000077"}},
        {"Manager", [](F_TSAViewUserDB& w) { Only(w.ListPos, {1}); }, {"00000042"}},
        {"no user", [](F_TSAViewUserDB& w) { Only(w.ListUser, {}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F_TSAViewUserDB& w = OpenUsers();
        c.ticks(w);
        w.cmdSearch->click();
        EXPECT_EQ(Column(w.ListResult, 0), c.ids);
        // The second number is the size of the user table and stays 3 whatever is ticked; for Ops
        // the text is "Search Result : 1 / 3".
        EXPECT_EQ(w.LabelPercent->text(),
                  QStringLiteral("Search Result : %1 / 3").arg(c.ids.size()));
    }
}

TEST_F(Reports, AttendanceWindowOpensBothReports) {
    F_TSAAttendance window;
    QStringList opened;
    // Stands in for running the dialog, which would wait for someone to close it, and notes which
    // form was about to open.
    window.RunDialog = [&](QDialog& d) { opened << d.objectName(); };
    window.cmdMainButton[4]->click();
    window.cmdMainButton[5]->click();
    EXPECT_EQ(opened, QStringList({"F_TSAViewEvent", "F_TSAViewUserDB"}));
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the access report after a search, in
// English and in Korean.
TEST_F(Reports, AccessReportShotsInEachLanguage) {
    if (qEnvironmentVariable("PORTORA_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    WriteDayFiles({{kMonday, "08:50:40"},
                   {kMonday, "08:10:00", "00000077", "Back Door", "F1-1"},
                   {kMonday, "18:30:00", "00000088", "Main Door", "F1-2"}});
    for (const int language : {0, 1}) {
        // The language is set before the window is built, so the form comes up with its captions
        // in it.
        StartInLanguage(language);
        F_TSAViewEvent& w = OpenEvents();
        w.cmdSearch->click();
        SaveShot(w, language == 0 ? "tsaviewevent_eng.png" : "tsaviewevent_kor.png");
    }
}

// The same events from each home of the history give the same rows.
class ReportSources : public Reports, public ::testing::WithParamInterface<managertest::Backend> {};

// Searches the day files first and keeps those rows as the yardstick for the table. Of the seven
// events five remain: the Denied one is not listed, and the one three days on lies past the end
// date.
TEST_P(ReportSources, SameRowsAsDayFiles) {
    const std::vector<Event> events = {
        {kMonday, "08:50:40"},
        {kMonday, "08:10:00", "00000077", "Back Door", "F1-1"},
        {kMonday, "09:30:00", "00000099"},
        {kMonday, "12:00:00", "00000042", "Main Door", "F1-0", "Denied"},
        {kMonday.addDays(1), "07:00:10", "00000077"},
        {kMonday.addDays(2), "23:59:59"},
        {kMonday.addDays(3), "10:00:00"},
    };
    WriteDayFiles(events);
    F_TSAViewEvent& w = OpenEvents(kMonday, kMonday.addDays(2));
    w.cmdSearch->click();
    const auto from_files = Rows(w.ListEvent);
    ASSERT_EQ(from_files.size(), 5u);
    EXPECT_EQ(from_files[0],
              QStringList({"\"ACC\"", "2024-05-06 08:50:40", "Main Door", "Granted", "00000042",
                           "Kim", "Dev", "[Card]", "Close", "F1-0", "\"by Card\""}));

    // The skip comes after the day-file half, so that part is checked even where there is no
    // server.
    if (GetParam() == managertest::Backend::Postgres && !managertest::PostgresAvailable())
        GTEST_SKIP() << "no PostgreSQL server";
    ASSERT_TRUE(UseHistoryTable(GetParam()));
    ASSERT_TRUE(InsertRows(events));
    // The same window searches again without being reopened, so the change from day files to table
    // must take effect at the click.
    w.cmdSearch->click();
    // The day files keep each day's order of writing; the table orders by time within a day.
    auto sorted = from_files;
    // Column 1 is text of the form "2024-05-06 08:50:40", which sorts as text just as it does by
    // time. Here 08:10:00, written second, moves ahead of 08:50:40.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QStringList& a, const QStringList& b) { return a[1] < b[1]; });
    EXPECT_EQ(Rows(w.ListEvent), sorted);
    EXPECT_EQ(w.LabelPercent->text(), " Search Result : 5");
    // One backend is enough for the picture; a second run would write over the same file.
    if (GetParam() == managertest::Backend::Sqlite) SaveShot(w, "tsaviewevent.png");
}

INSTANTIATE_TEST_SUITE_P(Table, ReportSources,
                         ::testing::Values(managertest::Backend::Sqlite,
                                           managertest::Backend::Postgres),
                         managertest::BackendName);

}  // namespace
