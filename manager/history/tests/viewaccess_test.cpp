// The controller log viewer: a fake controller's access log read through the real SDK and
// link, its granted records listed, and the history completed from them in each home.
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include "controllers_fixture.h"
#include "history/f_viewaccess.h"
#include "testing/fake_terminal.h"

namespace {

using historytest::Home;
using historytest::LogRecord;

// The moment the device's records and the expected rows are counted from: 600 seconds later is
// 09:00:30, 3600 seconds later 09:50:30, all on the one day whose file the tests read.
const QDateTime kAt(QDate(2024, 5, 2), QTime(8, 50, 30));

// Gives each test the same log at controller 1: one denied record and four granted ones, two of
// them identical. Controller 2 gets no records. Read drives the window as a user would, while Rows
// and History flatten the list and the stored events to text, so one expectation serves every
// home.
class ViewAccess : public historytest::ControllersTest {
  protected:
    void SetUp() override {
        ControllersTest::SetUp();
        // A skip in the base set-up returns only from that function, so it must be tested here
        // before the rest of the set-up goes on.
        if (IsSkipped()) return;
        historytest::SetUsers({{"00000042", "Kim", "Dev"}});
        ::Setup().FunctionKeyNames[1] = "F1-0";
        StartControllers(2);
        // The spaces around the name are deliberate: the saved line is expected to hold "Main
        // Door" without them.
        site::Controllers().ControllerName[1] = " Main Door ";
        const uint32_t s = historytest::Seconds2000(kAt);
        fake::FakeDevice& d = Device(1);
        d.AddAccessRecord(LogRecord(s - 60, 42, false));       // denied
        d.AddAccessRecord(LogRecord(s, 42, true, 0, true));    // second 30 with the photo flag
        d.AddAccessRecord(LogRecord(s + 600, 77, true));       // not in the user table
        d.AddAccessRecord(LogRecord(s + 3600, 42, true, 40));  // no such function key
        // The list shows this record a second time, but the history must take it once: four rows
        // listed, three inserted.
        d.AddAccessRecord(LogRecord(s, 42, true, 0, true));    // the same record again
    }
    // Ticks controller k, counted from 1 while the list's rows count from 0, and presses the read
    // button. A failed ASSERT here leaves only this helper; the calling test goes on.
    void Read(F_ViewAccess& form, int k = 1) {
        form.ListController->topLevelItem(k - 1)->setCheckState(0, Qt::Checked);
        ASSERT_TRUE(form.cmdViewAccessList->isEnabled());
        form.cmdViewAccessList->click();
    }
    QStringList Rows(const F_ViewAccess& form) const {
        QStringList rows;
        for (int i = 0; i < form.ListEvent->topLevelItemCount(); ++i) {
            QStringList row;
            for (int c = 0; c < 5; ++c) row << form.ListEvent->topLevelItem(i)->text(c);
            rows << row.join(u'|');
        }
        return rows;
    }
    // The granted events the history holds, one text a row.
    QStringList History() {
        // Both branches give the same text for an event. Splitting a day file at the line feed
        // leaves the carriage return on each line, so the table branch adds the quotes and a
        // carriage return to its twelve joined columns.
        QStringList rows;
        if (::Setup().DatabaseType == 0) {
            for (const QByteArray& line : ReadFile("History/H2024-05-02.TXT").split('\n'))
                if (!line.isEmpty()) rows << QString::fromUtf8(line);
            return rows;
        }
        QSqlQuery q(Mod_Database::MainConnection());
        // Ordering by time puts the 08:50:30 event first, which the tests rely on when they look
        // at the first row.
        EXPECT_TRUE(q.exec("SELECT * FROM History ORDER BY EventTime, EventPlace"));
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < 12; ++c) row << q.value(c).toString();
            rows << u'"' + row.join(u',') + QStringLiteral("\"\r");
        }
        return rows;
    }
};

TEST_P(ViewAccess, ReadListsGrantedRecords) {
    F_ViewAccess form;
    EXPECT_FALSE(form.cmdViewAccessList->isEnabled());
    form.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
    form.ListController->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form.ListController->topLevelItem(0)->checkState(0), Qt::Unchecked)
        << "ticking a second controller unticks the first";
    // Unticking the only ticked controller has no effect, so once one is chosen there is always
    // one to read.
    form.ListController->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(form.ListController->topLevelItem(1)->checkState(0), Qt::Checked);
    form.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
    form.cmdViewAccessList->click();
    // The denied record is absent and the repeated one is listed twice, in log order rather than
    // by time. An unknown user shows None for name and department, and an unknown function key
    // leaves the last column empty.
    EXPECT_EQ(Rows(form), (QStringList{"2024-05-02 08:50:30|00000042|Kim|Dev|F1-0",
                                       "2024-05-02 09:00:30|00000077|None|None|F1-0",
                                       "2024-05-02 09:50:30|00000042|Kim|Dev|",
                                       "2024-05-02 08:50:30|00000042|Kim|Dev|F1-0"}));
    EXPECT_EQ(form.LabelStatus->text(), "Read GLogData OK");
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 4");
    EXPECT_TRUE(form.cmdCheckInsert->isEnabled());
    EXPECT_TRUE(Device(1).Enabled()) << "given back";
    // One acquire matched by one release: the read holds the controller once and gives it back.
    EXPECT_EQ(At(1).Sent(historytest::kAcquire), 1u);
    EXPECT_EQ(At(1).Sent(historytest::kRelease), 1u);
}

// Four listed rows give three inserts, because the repeated record is already in the history when
// its turn comes. The second press finds all of them there and adds nothing.
TEST_P(ViewAccess, CheckAndInsertOnceThenNothingNew) {
    F_ViewAccess form;
    Read(form);
    form.cmdCheckInsert->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              " New granted Events was Saved in History database \r\r Insert Count = 3");
    const QStringList history = History();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0],
              "\"ACC,2024-05-02,08:50:30,Main Door,Granted,00000042,Kim,Dev,----,----,F1-0,----\""
              "\r");
    EXPECT_TRUE(history[1].contains(",00000077,None,None,"));
    if (GetParam() == Home::DayFiles) {
        EXPECT_EQ(ReadFile("History/H2024-05-02.TXT").count("\r\n"), 3);
    }

    form.cmdCheckInsert->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, " There is no new event");
    EXPECT_EQ(History().size(), 3);
}

// The history already holds user 42 at 08:50:30, but at Back Door. A table takes that as the Main
// Door event and inserts only the 09:00:30 and 09:50:30 records; a day file sees another event and
// inserts three.
TEST_P(ViewAccess, TheSameUserAndTimeAtAnotherController) {
    Write({historytest::Event("ACC", "2024-05-02", "08:50:30", "Back Door", "Granted", "00000042",
                              "Kim", "Dev")});
    F_ViewAccess form;
    Read(form);
    form.cmdCheckInsert->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The table does not compare the controller; a day file does.
    EXPECT_TRUE(boxes.shown[0].text.endsWith(GetParam() == Home::DayFiles ? "= 3" : "= 2"));
}

// Runs every ViewAccess test once per home, including those defined further down, since the tests
// are gathered only when the program starts.
INSTANTIATE_TEST_SUITE_P(Homes, ViewAccess,
                         ::testing::Values(Home::DayFiles, Home::Sqlite, Home::Postgres),
                         historytest::HomeName);

// A suite of its own for tests that need the day files' layout or need only one home. It shares
// the fixture but does not run the ViewAccess tests again.
class ViewAccessDayFiles : public ViewAccess {};

TEST_P(ViewAccessDayFiles, FailuresAreCountedShownAndLogged) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"a file in place of the folder",
         [this] {
             QDir(Path("History")).removeRecursively();
             WriteFile("History", "x");
         },
         "cannot write"},
        {"a folder in place of the day file", [this] { MakeFolder("History/H2024-05-02.TXT"); },
         "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        // The case before may have left a plain file or a folder under this name, so both kinds
        // are removed before a fresh folder is made and spoiled.
        QDir(Path("History")).removeRecursively();
        QFile::remove(Path("History"));
        MakeFolder("History");
        c.spoil();
        F_ViewAccess form;
        Read(form);
        form.cmdCheckInsert->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_FALSE(boxes.shown[0].text.contains("Insert Count")) << "nothing counted";
        EXPECT_FALSE(boxes.shown[0].text.contains("There is no new event"));
        // All four listed rows count as failed. The repeated record is among them, because its
        // first copy never reached the history to be found there. One box reports them together.
        EXPECT_TRUE(boxes.shown[0].text.startsWith(" Not saved = 4 : "))
            << boxes.shown[0].text.toStdString();
        EXPECT_TRUE(boxes.shown[0].text.contains(c.reason));
        EXPECT_TRUE(ErrorLog().contains("F_ViewAccess - SaveHistory_err"));
    }
}

TEST_P(ViewAccessDayFiles, MalformedLinesSkipOnlyThemselves) {
    // The first line is too short to be an event, and the second equals the Main Door record at
    // 08:50:30. If the bad line spoiled the whole file, the count would not be 2, the records at
    // 09:00:30 and 09:50:30.
    WriteFile("History/H2024-05-02.TXT",
              "\"ACC,2024\"\r\n"
              "\"ACC,2024-05-02,08:50:30,Main Door,Granted,00000042,Kim,Dev,----,----,F1-0,----\""
              "\r\n");
    F_ViewAccess form;
    Read(form);
    form.cmdCheckInsert->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.endsWith("Insert Count = 2"));
}

TEST_P(ViewAccessDayFiles, ImpossibleDatesAreNeverWritten) {
    F_ViewAccess form;
    form.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Month 13 in the first row and hour 25 in the second. The list shows such values as they
    // came; only the saving refuses them.
    form.AddLogRow(1, {42, 1, 0, 0, 0, 0, 2024, 13, 2, 8, 0, 0});
    form.AddLogRow(2, {42, 1, 0, 0, 0, 0, 2024, 5, 2, 25, 0, 0});
    ASSERT_EQ(form.ListEvent->topLevelItemCount(), 2);
    EXPECT_EQ(form.ListEvent->topLevelItem(0)->text(0), "2024-13-02 08:00:00");
    form.cmdCheckInsert->setEnabled(true);  // as a read of these records leaves it
    form.cmdCheckInsert->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, " Not saved = 2 : impossible date or time");
    // Not even an empty day file may be left behind for the refused rows.
    EXPECT_TRUE(QDir(Path("History")).isEmpty());
}

// With this setting on, the events go to the day file and to the History table as well, three in
// each.
TEST_P(ViewAccessDayFiles, TableCopyWhenAsked) {
    ::Setup().VORKELHistory = 1;
    F_ViewAccess form;
    Read(form);
    form.cmdCheckInsert->click();
    EXPECT_EQ(ReadFile("History/H2024-05-02.TXT").count("\r\n"), 3);
    QSqlQuery q(Mod_Database::MainConnection());
    ASSERT_TRUE(q.exec("SELECT count(*) FROM History") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
}

// A read that lists nothing says 0, like the other windows, and never an earlier read's count.
TEST_P(ViewAccess, AReadOfNoRecordsCountsZero) {
    F_ViewAccess form;
    Read(form);
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 4");
    // Controller 2 has no records. Ticking it also unticks controller 1, so the second read must
    // clear the four rows and their count.
    form.ListController->topLevelItem(1)->setCheckState(0, Qt::Checked);
    form.cmdViewAccessList->click();
    EXPECT_EQ(form.ListEvent->topLevelItemCount(), 0);
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 0");
}

TEST_P(ViewAccessDayFiles, ControllerNotAcquired) {
    // The acquire command gets a scripted answer in place of the normal one, so the read ends
    // before any record is listed.
    At(1).terminal.SetHandler(historytest::kAcquire, fake::Scripted(fake::Script{0, {}}));
    F_ViewAccess form;
    Read(form);
    EXPECT_EQ(form.ListEvent->topLevelItemCount(), 0);
    EXPECT_EQ(form.LabelUserTotal->text(), "SearchResult : 0");
    EXPECT_NE(form.LabelStatus->text(), "-----");
    EXPECT_NE(form.LabelStatus->text(), "OK");
    // With nothing listed there is nothing to insert, but the window must still let the user
    // leave.
    EXPECT_FALSE(form.cmdCheckInsert->isEnabled());
    EXPECT_TRUE(form.cmdExit->isEnabled());
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the window after a read, saved there
// as a PNG file.
TEST_P(ViewAccessDayFiles, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    F_ViewAccess form;
    Read(form);
    form.show();
    // Runs the event loop for 200 ms so that the window is laid out and painted before it is
    // grabbed.
    QTest::qWait(200);
    ASSERT_TRUE(form.grab().save(folder + "/viewaccess.png"));
}

INSTANTIATE_TEST_SUITE_P(Homes, ViewAccessDayFiles, ::testing::Values(Home::DayFiles),
                         historytest::HomeName);

}  // namespace
