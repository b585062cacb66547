// The event search: one fixture of events in each home of the history gives the same rows;
// the day-file field rule; the row cap; the window's time boxes, tick rule and export.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "config/list_export.h"
#include "history/event_search.h"
#include "history/f_printevent.h"
#include "history_fixture.h"

namespace {

using historytest::Event;
using historytest::Home;

// The fixture's first day. Searches over the whole fixture run from it to the day after, since the
// two last events fall on 2024-05-03.
const QDate kDay(2024, 5, 2);

// The events differ in kind, place, user, key and time so that a filter which is ignored or too
// wide changes the list of times. 08:59:59 and 23:59:30 lie inside the last minute of a time
// range, and the commas in the last two events test how a home stores them.
std::vector<EventRecord> Fixture() {
    return {
        Event("ACC", "2024-05-02", "08:50:12", "Main Door", "Granted", "00000042", "Kim", "Dev"),
        Event("SYS", "2024-05-02", "09:00:00", "Main Door", "Start", "None", "None", "None"),
        Event("SYS", "2024-05-02", "10:00:00", "Back Door", "No Response", "None", "None", "None"),
        Event("SYS", "2024-05-02", "11:00:00", "Back Door", "Unknown Event Data", "None", "None",
              "None"),
        Event("ACC", "2024-05-02", "12:00:00", "Back Door", "Denied", "00000042", "Kim", "Dev",
              "F2-0"),
        Event("ACC", "2024-05-03", "08:59:59", "Main Door", "Granted", "00000043", "Kim, Lee",
              "R&D, Seoul"),
        Event("ACC", "2024-05-03", "23:59:30", "Back Door", "Granted", "00000043", "Kim, Lee",
              "R&D, Seoul", "F1-0", "by CD, at night"),
    };
}

class Search : public historytest::HistoryHomeTest {
  protected:
    void SetUp() override {
        // A skip in the base SetUp ends that function alone, so this one must ask IsSkipped() and
        // return before it goes on.
        HistoryHomeTest::SetUp();
        if (IsSkipped()) return;
        // The order matters: a filter names users by their position in this table, counted from 1,
        // so "Kim, Lee" is user 2.
        historytest::SetUsers({{"00000042", "Kim", "Dev"}, {"00000043", "Kim, Lee", "R&D, Seoul"}});
        ::Setup().FunctionKeyNames[1] = "F1-0";
        ::Setup().FunctionKeyNames[2] = "F2-0";
    }
    // The date-and-time column of each row.
    static QStringList Times(const history::EventSearchResult& r) {
        // Column 1 holds date and time joined by a blank. No two fixture events share that text,
        // so it is enough to tell which rows came back and in what order.
        QStringList times;
        for (const QStringList& row : r.rows) times << row[1];
        return times;
    }
};

// Each case starts from a fresh filter, which lets everything through, and narrows it. The same
// expected times hold for the day files and both tables, so a difference between the file matching
// and the SQL shows as a failure in one home.
TEST_P(Search, SameRowsFromEveryHome) {
    Write(Fixture());
    struct Case {
        const char* name;
        std::function<void(history::EventSearchFilter&)> set;
        QStringList times;
    };
    // Turns item numbers of the event type list into the event names the filter compares. One item
    // can cover several names: item 8 has to find "Start", "No Response" and "Unknown Event Data".
    const auto names = [](std::initializer_list<int> items) {
        QStringList n;
        for (int i : items) n << history::EventTypeNames(i);
        return n;
    };
    const Case cases[] = {
        {"everything",
         [](auto&) {},
         {"2024-05-02 08:50:12", "2024-05-02 09:00:00", "2024-05-02 10:00:00",
          "2024-05-02 11:00:00", "2024-05-02 12:00:00", "2024-05-03 08:59:59",
          "2024-05-03 23:59:30"}},
        {"system messages",
         [&](auto& f) {
             f.all_types = false;
             f.event_names = names({8});
         },
         {"2024-05-02 09:00:00", "2024-05-02 10:00:00", "2024-05-02 11:00:00"}},
        {"08:00 to 08:59",
         [](auto& f) {
             // Minutes since midnight, applied to each day and not to the span as a whole: 480 to
             // 539 takes 08:50:12 (minute 530) of the first day and 08:59:59 (minute 539) of the
             // second, but not 09:00:00 (minute 540).
             f.start_minute = 8 * 60;
             f.end_minute = 8 * 60 + 59;
         },
         {"2024-05-02 08:50:12", "2024-05-03 08:59:59"}},
        {"a user whose name holds a comma",
         [](auto& f) {
             f.all_users = false;
             // A day file holds this name as "Kim; Lee", so a plain comparison with the user
             // table's text would find nothing there.
             f.users = {2};
         },
         {"2024-05-03 08:59:59", "2024-05-03 23:59:30"}},
        {"department and controller",
         [](auto& f) {
             // Values within one list are alternatives, while the lists must all agree. Of the
             // four Back Door events, those at 10:00 and 11:00 have the department "None" and drop
             // out, which leaves 12:00 and 23:59:30.
             f.all_departments = false;
             f.departments = {"R&D, Seoul", "Dev"};
             f.all_places = false;
             f.places = {"Back Door"};
         },
         {"2024-05-02 12:00:00", "2024-05-03 23:59:30"}},
        {"function key 2, granted or denied",
         [&](auto& f) {
             f.all_function_keys = false;
             // One event carries F2-0, the denied one at 12:00:00. The granted events pass the
             // type list but fail on their key F1-0.
             f.function_keys = {"F2-0"};
             f.all_types = false;
             f.event_names = names({1, 2});
         },
         {"2024-05-02 12:00:00"}},
        {"a list with nothing ticked", [](auto& f) { f.all_places = false; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history::EventSearchFilter filter;
        c.set(filter);
        // The end day belongs to the search: without it the two events of 2024-05-03 would be
        // lost.
        const auto result = history::SearchEvents(kDay, kDay.addDays(1), filter);
        EXPECT_FALSE(result.failed) << result.error.toStdString();
        EXPECT_EQ(Times(result), c.times);
        EXPECT_EQ(result.found, c.times.size());
    }
    // A default filter again, this time to compare a whole row and not just its time.
    const auto all = history::SearchEvents(kDay, kDay.addDays(1), {});
    // An assertion that stops the test, because rows[6] below would reach past the end of a
    // shorter result.
    ASSERT_EQ(all.rows.size(), 7u);
    // A day file holds "," as ";", the table as it came.
    const QString comma = GetParam() == Home::DayFiles ? ";" : ",";
    // Twelve stored fields become eleven columns, as date and time share one. The last event is
    // used because its name, department and description all hold a comma.
    EXPECT_EQ(all.rows[6].join(u'|'), "ACC|2024-05-03 23:59:30|Back Door|Granted|00000043|Kim" +
                                          comma + " Lee|R&D" + comma +
                                          " Seoul|[Card]|Close|F1-0|by CD" + comma + " at night");
    // A reversed range gives an empty result, not an exchange of the two days.
    EXPECT_TRUE(history::SearchEvents(kDay.addDays(1), kDay, {}).rows.empty()) << "end first";
}

TEST_P(Search, ThirtyThousandAndOneRowsAtMost) {
    std::vector<EventRecord> many;
    // Two seconds between events keep them all on one day, as QTime wraps at midnight: the last
    // one, i = 30000, is 60000 seconds in, which is 16:40:00.
    for (int i = 0; i < history::kSearchRowCap + 1; ++i) {
        const QTime t = QTime(0, 0).addSecs(i * 2);
        many.push_back(Event("ACC", "2024-05-02", qPrintable(t.toString("HH:mm:ss")), "Main Door",
                             "Granted", "00000042", "Kim", "Dev"));
    }
    Write(many);
    const auto result = history::SearchEvents(kDay, kDay, {});
    EXPECT_EQ(result.found, 30001);
    ASSERT_EQ(result.rows.size(), 30001u);
    // The time of the last row shows that the rows run through to the last event written, which a
    // count alone would not.
    EXPECT_EQ(result.rows.back()[1], "2024-05-02 16:40:00");
}

// Runs every Search test once per home, with the home's name in the test name. The PostgreSQL runs
// are skipped when no server answers.
INSTANTIATE_TEST_SUITE_P(Homes, Search,
                         ::testing::Values(Home::DayFiles, Home::Sqlite, Home::Postgres),
                         historytest::HomeName);

// Works on day files written byte by byte, so that lines the engine's own writer would not produce
// can be tested. It needs no database and so has no home parameter.
class DayFileSearch : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("History");
    }
    void TearDown() override {
        // The user table is global and outlives the test, so it is emptied before the next one.
        members::Users() = {};
        ProgramFolderTest::TearDown();
    }
};

// Of the six lines two can be listed. The second has 11 fields and the third 14, the fourth has
// minute 61 and the fifth month 13. The first, with 13 fields, and the last, in the legacy code
// page, remain.
TEST_F(DayFileSearch, FieldCountsBadTimesAndLegacyLines) {
    WriteFile(
        "History/H2024-05-02.TXT",
        "\"ACC,2024-05-02,08:00:01,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,a,b\""
        "\r\n"
        "\"ACC,2024-05-02,08:00:02,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0\"\r\n"
        "\"ACC,2024-05-02,08:00:03,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,a,b,"
        "c\"\r\n"
        "\"ACC,2024-05-02,8:61:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-13-02,08:00:05,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-02,08:00:06,Main Door,Granted,00000042,\xB1\xE8,Dev,[Card],Close,F1-0,"
        "x\"\n");
    // The name is UTF-8 here and two CP949 bytes in the file, so the match must allow for the
    // line's encoding. The other lines have the same ID but the name Kim, so the ID alone does not
    // select a line.
    historytest::SetUsers({{"00000042", "김", "Dev"}});
    history::EventSearchFilter filter;
    filter.all_users = false;
    filter.users = {1};
    auto result = history::SearchEvents(kDay, kDay, filter);
    ASSERT_EQ(result.rows.size(), 1u) << "the legacy line of user 김 alone";
    EXPECT_EQ(result.rows[0][5], QString::fromUtf8("김"));
    // Lines with a wrong number of fields are counted even though a user filter is set. The lines
    // with the bad time and the bad date are not part of this number.
    EXPECT_EQ(result.skipped_lines, 2) << "11 and 14 fields";

    // Without the user filter the 13-field line joins the legacy one, while the bad time and date
    // still keep their lines out.
    result = history::SearchEvents(kDay, kDay, {});
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0][10], "a,b") << "13 fields: a description that held a comma";
    EXPECT_EQ(result.rows[0][0], "ACC") << "no quote left of the line";
}

// ---- the window ----

class PrintEventWindow : public historytest::HistoryHomeTest {
  protected:
    void SetUp() override {
        HistoryHomeTest::SetUp();
        if (IsSkipped()) return;
        historytest::SetUsers({{"00000042", "Kim", "Dev"}, {"00000043", "Kim, Lee", "R&D, Seoul"}});
        // The form asks this object for the export's file name. It is a member of the test, so the
        // previous chooser is kept and put back in TearDown before the member is destroyed.
        previousChooser = SetSaveFileChooser(&chooser);
    }
    void TearDown() override {
        SetSaveFileChooser(previousChooser);
        HistoryHomeTest::TearDown();
    }
    // Answers at once with the path the test has set, so that an export does not wait for a
    // person.
    struct Chooser : SaveFileChooser {
        QString ChooseSaveFile(const QString&, const QString&) override { return path; }
        QString path;
    } chooser;
    SaveFileChooser* previousChooser = nullptr;
};

TEST_P(PrintEventWindow, SearchShowsTheCountAndExportsFromColumnTwo) {
    Write({Event("ACC", "2024-05-02", "08:50:12", "Main Door", "Granted", "00000042", "Kim", "Dev"),
           Event("ACC", "2024-05-02", "08:51:00", "Main Door", "Granted", "00000043", "Kim, Lee",
                 "R&D, Seoul", "F1-0", "by CD, at night")});
    // Built after SetUp has filled the user table, because the form takes the entries of its lists
    // from there.
    F_PrintEvent form;
    form.DTPickerStart->setDate(kDay);
    form.DTPickerEnd->setDate(kDay);
    // Item 0 is "All" and the users follow, so item 1 is Kim. Ticking a user takes the tick off
    // "All", which narrows the search to one of the two events.
    form.ListUser->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.ListUser->item(0)->checkState(), Qt::Unchecked) << "All unticked";
    form.cmdSearch->click();
    EXPECT_EQ(form.LabelPercent->text(), "SearchResult : 1");
    ASSERT_TRUE(form.cmdPrint->isEnabled());
    chooser.path = Path("out.csv");
    form.cmdPrint->click();
    // The export leaves out the type column "ACC" and starts at the date. Each line, the heading
    // too, ends with a comma before its line break.
    EXPECT_EQ(ReadFile("out.csv"),
              "Date and Time,Controller,Event,ID,User Name,Department,Access Mode,State,F-Key,"
              "Description,\r\n"
              "2024-05-02 08:50:12,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,None,\r\n");

    // Ticking "All" widens the search again. The second export goes to the same path, and its last
    // line is the event with the commas.
    form.ListUser->item(0)->setCheckState(Qt::Checked);
    form.cmdSearch->click();
    EXPECT_EQ(form.LabelPercent->text(), "SearchResult : 2");
    form.cmdPrint->click();
    // The table's commas stay in one field each, quoted.
    EXPECT_TRUE(ReadFile("out.csv").endsWith(
        GetParam() == Home::DayFiles
            ? "2024-05-02 08:51:00,Main Door,Granted,00000043,Kim; Lee,R&D; Seoul,[Card],Close,"
              "F1-0,by CD; at night,\r\n"
            : "2024-05-02 08:51:00,Main Door,Granted,00000043,\"Kim, Lee\",\"R&D, Seoul\",[Card],"
              "Close,F1-0,\"by CD, at night\",\r\n"));
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the window after a search, saved
// there as a PNG file.
TEST_P(PrintEventWindow, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    // One home is enough for a picture, and the others would write over the same file name.
    if (folder.isEmpty() || GetParam() != Home::DayFiles)
        GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    std::vector<EventRecord> events = Fixture();
    // The window opens on today's date and the test leaves it there, so the events are moved to
    // today to be found.
    for (EventRecord& e : events) e.EventDate = QDate::currentDate().toString("yyyy-MM-dd");
    Write(events);
    // Ten keys to a group, counted from 1: n = 10 gives F1-9 and n = 11 gives F2-0.
    for (int n = 1; n <= kFunctionKeys; ++n)
        ::Setup().FunctionKeyNames[static_cast<size_t>(n)] =
            QString("F%1-%2").arg(1 + (n - 1) / 10).arg((n - 1) % 10);
    site::Controllers().ControllerCount = 2;
    site::Controllers().ControllerName[1] = "Main Door";
    site::Controllers().ControllerName[2] = "Back Door";
    F_PrintEvent form;
    form.ListEventType->item(1)->setCheckState(Qt::Checked);
    form.ListEventType->item(8)->setCheckState(Qt::Checked);
    form.cmdSearch->click();
    form.show();
    // Lets the event loop run so that the window is laid out and painted before it is grabbed.
    QTest::qWait(200);
    ASSERT_TRUE(form.grab().save(folder + "/printevent.png"));
}

INSTANTIATE_TEST_SUITE_P(Homes, PrintEventWindow,
                         ::testing::Values(Home::DayFiles, Home::Sqlite, Home::Postgres),
                         historytest::HomeName);

// Takes over the History folder and the clearing of users, and gives the window's tests a suite
// name of their own.
class PrintEventControls : public DayFileSearch {};

// The event kinds are few and fixed: each shows whole at the window's opening size.
TEST_F(PrintEventControls, EveryEventKindShowsWhole) {
    F_PrintEvent form;
    // The list has its real width only after the window is shown and laid out, so measuring before
    // that would prove nothing.
    form.show();
    QTest::qWait(50);
    QListWidget* list = form.ListEventType;
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(list->item(i)->text().toStdString());
        // Where the item starts plus the width it asks for must fit in the visible part: an item
        // starting at 2 and asking for 150 needs a viewport of at least 152.
        EXPECT_LE(list->visualItemRect(list->item(i)).left() +
                      list->sizeHintForIndex(list->model()->index(i, 0)).width(),
                  list->viewport()->width());
    }
}

TEST_F(PrintEventControls, EndTimeNeverBeforeStart) {
    F_PrintEvent form;
    EXPECT_EQ(form.CboEtimeH->currentText() + ":" + form.CboEtimeM->currentText(), "23:59");
    // 07:59 is still after the start of 00:00 and stands. Moving the start to 08:00 and then 08:30
    // passes it, and the end has to follow to 08:30.
    form.CboEtimeH->setCurrentIndex(7);
    form.CboStimeH->setCurrentIndex(8);
    form.CboStimeM->setCurrentIndex(30);
    EXPECT_EQ(form.CboEtimeH->currentIndex(), 8);
    EXPECT_EQ(form.CboEtimeM->currentIndex(), 30);
    // The rule holds from the other side too: an end set before the start is moved up to it, and
    // the start stays.
    form.CboEtimeM->setCurrentIndex(10);
    EXPECT_EQ(form.CboEtimeM->currentIndex(), 30) << "08:10 before 08:30";
    // The filter gets the corrected times, both 510. Equal ends are a valid range of one minute.
    EXPECT_EQ(form.Filter().start_minute, 8 * 60 + 30);
    EXPECT_EQ(form.Filter().end_minute, 8 * 60 + 30);
}

TEST_F(PrintEventControls, TickRule) {
    historytest::SetUsers({{"00000042", "Kim", "Dev"}, {"00000043", "Lee", "Dev"}});
    F_PrintEvent form;
    QListWidget* list = form.ListUser;
    // "All" and the two users. The department list below has "All" and one "Dev", though both
    // users belong to it.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "00000043 Lee");
    EXPECT_EQ(form.ListDep->count(), 2) << "each department once";
    EXPECT_EQ(form.ListEventType->item(8)->text(), "System Message");
    // Single entries can be ticked together, and the first of them unticks "All". Ticking "All" in
    // turn clears them, so the two never stand side by side.
    list->item(1)->setCheckState(Qt::Checked);
    list->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form.cmdSearch->isEnabled());
    // Taking the tick off "All" does not bring it back by itself. The list is left empty, which
    // would match nothing, so the search button is disabled.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(form.cmdSearch->isEnabled()) << "nothing ticked";
    EXPECT_FALSE(form.cmdPrint->isEnabled());
}

// A description that held a comma stays one field of the export.
TEST_F(PrintEventControls, ExportKeepsAJoinedDescriptionInOneField) {
    struct Chooser : SaveFileChooser {
        QString ChooseSaveFile(const QString&, const QString&) override { return path; }
        QString path;
    } chooser;
    chooser.path = Path("out.csv");
    // The chooser is local to this test, so the old one must be back before it goes out of scope.
    // The checks wait until then, and no assertion that could leave early stands in between.
    SaveFileChooser* previous = SetSaveFileChooser(&chooser);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // Written directly because the engine's writer turns a comma into ";". The 13 pieces have "a"
    // and "b" as the description, and the quotes in the export keep them in one field.
    WriteFile(
        "History/H" + today + ".TXT",
        ("\"ACC," + today + ",08:00:01,Gate,Granted,00000042,Kim,Dev,[Card],Close,F1-0,a,b\"\r\n")
            .toUtf8());
    F_PrintEvent form;
    form.cmdSearch->click();
    form.cmdPrint->click();
    SetSaveFileChooser(previous);
    EXPECT_TRUE(ReadFile("out.csv").endsWith(
        (today + " 08:00:01,Gate,Granted,00000042,Kim,Dev,[Card],Close,F1-0,\"a,b\",\r\n")
            .toUtf8()));
}

TEST_F(PrintEventControls, SkippedLinesAreLogged) {
    // Five pieces in the first line and one in the second: neither makes an event, so the count
    // shown is 0 and the log gets one message with the number of both.
    WriteFile("History/H" + QDate::currentDate().toString("yyyy-MM-dd") + ".TXT",
              "\"ACC,x,08:00:00,Main Door,Granted\"\r\nshort\r\n");
    F_PrintEvent form;
    form.cmdSearch->click();
    EXPECT_EQ(form.LabelPercent->text(), "SearchResult : 0");
    EXPECT_TRUE(ErrorLog().contains("2 history lines passed over")) << ErrorLog().toStdString();
}

}  // namespace
