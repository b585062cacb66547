// The simple attendance window, headless: the user selection, the clicked-user narrowing, the
// period limit, the week-day setting, failures and the export.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "attendance/f_tattendance.h"
#include "attendance_world.h"
#include "config/list_export.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_setup.h"
#include "data/site_tables.h"
#include "data/user_table.h"

namespace {

using attendancetest::AttendanceWorld;

const QDate kMonday(2024, 5, 6);

// Fixture with five users in three departments, for the real window without a user at the screen.
// User lists, settings and holidays are shared program state, which is why they are set before the
// window opens and cleared after it.
class Window : public AttendanceWorld {
  protected:
    void SetUp() override {
        AttendanceWorld::SetUp();
        SetUsers({{"00000042", "Kim", "Dev", "1"},
                  {"00000077", "Lee", "Ops", "1"},
                  {"00000099", "Park", "Dev", "1"},
                  {"00000111", "Choi", "Dev", "1"},
                  {"00000123", "Han", "QA", "1"}});
        // Index 0 stays blank because users are numbered from 1. Han's position is the literal
        // text "None", which collides with the entry of that name in the position list.
        const char* positions[] = {"", "Staff", "Mgr", "Mgr", "Staff", "None"};
        for (int i = 1; i <= 5; ++i)
            members::Users().Position[static_cast<size_t>(i)] = positions[i];
        // The window opens last, since its department and position lists are expected to hold
        // these users' values straight after opening.
        Open();
    }
    void TearDown() override {
        // The window goes first, while the user table and folders it works with still exist.
        // Clearing the holidays keeps the next test from inheriting them.
        window.reset();
        site::Holidays() = {};
        AttendanceWorld::TearDown();
    }
    // Also used to reopen. The new window is built before the assignment destroys the old one, so
    // a setting that must survive reopening has to be stored on closing.
    void Open() {
        window = std::make_unique<F_TAttendance>();
        window->show();
    }
    // The start is set before the end, so that a correction of the end is measured from the new
    // start.
    void Period(const QDate& start, const QDate& end) {
        window->DTPickerStart->setDate(start);
        window->DTPickerEnd->setDate(end);
    }
    QStringList Column(const QTreeWidget* list, int column) const {
        QStringList texts;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            texts << list->topLevelItem(r)->text(column);
        return texts;
    }
    QStringList Listed() const { return Column(window->ListViewUser, 1); }
    // The result has one row for each user and day. Removing duplicates keeps the first of each
    // name, so the order of the users is still tested.
    QStringList ResultUsers() const {
        QStringList users = Column(window->ListViewResult, 2);
        users.removeDuplicates();
        return users;
    }
    // Takes a row counted from 0. The click goes to the viewport, because the item's rectangle is
    // given in viewport coordinates and a tree widget receives its item clicks there.
    void ClickUserRow(int row) {
        QTreeWidget* list = window->ListViewUser;
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    std::unique_ptr<F_TAttendance> window;
};

TEST_F(Window, OpensWithItsDefaults) {
    const QDate yesterday = QDate::currentDate().addDays(-1);
    EXPECT_EQ(window->DTPickerStart->date(), yesterday);
    EXPECT_EQ(window->DTPickerEnd->date(), yesterday);
    EXPECT_EQ(window->CboTypicalH->currentText() + window->CboTypicalM->currentText(), "0900");
    EXPECT_EQ(window->CboLTypicalH->currentText() + window->CboLTypicalM->currentText(), "1800");
    EXPECT_EQ(window->CboTypicalH->count(), 24);
    EXPECT_EQ(window->CboLTypicalM->count(), 60);
    // One entry stands ahead of the 40 function keys, so a key's index equals its number: the last
    // one, F4-9, is at index 40. Index 0, that leading entry, is selected on opening.
    EXPECT_EQ(window->ComboAttFKey->count(), 41);
    EXPECT_EQ(window->ComboLeaFkey->itemText(40), "F4-9");
    EXPECT_EQ(window->ComboAttFKey->currentIndex(), 0);
    EXPECT_EQ(window->ComboDept->currentText(), "None");
    QStringList departments;
    for (int i = 0; i < window->ComboDept->count(); ++i)
        departments << window->ComboDept->itemText(i);
    // Three users share Dev, yet it is listed once; "None" comes ahead of the departments.
    EXPECT_EQ(departments, QStringList({"None", "Dev", "Ops", "QA"}));
    // The three entries are None, Staff and Mgr.
    EXPECT_EQ(window->ComboPos->count(), 3) << "the user's \"None\" is not listed twice";
    EXPECT_EQ(window->ListViewUser->topLevelItemCount(), 0);
    EXPECT_TRUE(window->SSPanelSelectedNum->text().endsWith(" : 0"));
    EXPECT_FALSE(window->cmdSearch->isEnabled());
    EXPECT_FALSE(window->cmdExcel->isEnabled());
    EXPECT_GE(window->width(), 507);
    EXPECT_TRUE(window->ListViewResult->isColumnHidden(0));
}

// The IN/OUT panel's title shows one ampersand between its two texts, in every language.
TEST_F(Window, InOutPanelShowsOneAmpersand) {
    // A frame title as drawn: "&&" is one ampersand, a lone "&" marks a shortcut and is hidden.
    const auto shown = [](const QString& title) {
        QString out;
        for (qsizetype i = 0; i < title.size(); ++i) {
            // Skips a "&" that has a character after it and keeps that character as it is: "A &&
            // B" comes out as "A & B", while "&File" comes out as "File".
            if (title[i] == u'&' && i + 1 < title.size()) ++i;
            out += title[i];
        }
        return out;
    };
    struct Case {
        const char* name;
        const char *attendance, *leaving, *shown;
    };
    const Case cases[] = {
        {"English", nullptr, nullptr, "Attendance & Leaving"},
        {"Korean", "\xec\xb6\x9c\xea\xb7\xbc", "\xed\x87\xb4\xea\xb7\xbc",
         "\xec\xb6\x9c\xea\xb7\xbc & \xed\x87\xb4\xea\xb7\xbc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null texts leave the language table as it is. The two entries are the words on either
        // side of the ampersand, and they have to be in place before Open, because the title is
        // read from a freshly opened window.
        if (c.attendance) {
            Mod_LanguageTable::LanguageTable()[257] = QString::fromUtf8(c.attendance);
            Mod_LanguageTable::LanguageTable()[258] = QString::fromUtf8(c.leaving);
        }
        Open();
        const auto* panel = window->findChild<QGroupBox*>(QStringLiteral("SSPanel5"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(shown(panel->title()), QString::fromUtf8(c.shown))
            << panel->title().toStdString();
    }
}

// Mgr is held by Lee and Park, and Dev by Kim, Park and Choi, so the two selections overlap only
// in Park and cannot be mistaken for each other.
TEST_F(Window, DepartmentAndPositionSelection) {
    struct Case {
        const char* name;
        bool all, dept;
        const char* dept_text;
        bool pos;
        const char* pos_text;
        QStringList listed;
    };
    // With both boxes ticked the department decides and the position is ignored, even when the
    // department is None and so lists nobody. "None" means no selection: Han's own position of
    // that name does not bring him into the list.
    const Case cases[] = {
        {"all",
         true,
         false,
         "Dev",
         false,
         "Mgr",
         {"00000042", "00000077", "00000099", "00000111", "00000123"}},
        {"department", false, true, "Dev", false, "Mgr", {"00000042", "00000099", "00000111"}},
        {"position", false, false, "Dev", true, "Mgr", {"00000077", "00000099"}},
        {"department wins", false, true, "Dev", true, "Mgr", {"00000042", "00000099", "00000111"}},
        {"department None", false, true, "None", false, "Mgr", {}},
        {"department None wins", false, true, "None", true, "Mgr", {}},
        {"position None", false, false, "Dev", true, "None", {}},
        {"nothing ticked", false, false, "Dev", false, "Mgr", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything is unticked before the two lists are set, so nothing remains from the
        // previous case. The boxes are then ticked in a fixed order, which matters because ticking
        // one kind unticks the other.
        window->CheckPersonAll->setChecked(false);
        window->CheckDept->setChecked(false);
        window->CheckPos->setChecked(false);
        window->ComboDept->setCurrentText(c.dept_text);
        window->ComboPos->setCurrentText(c.pos_text);
        window->CheckPersonAll->setChecked(c.all);
        window->CheckDept->setChecked(c.dept);
        window->CheckPos->setChecked(c.pos);
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_TRUE(window->SSPanelSelectedNum->text().endsWith(
            QStringLiteral(" : %1").arg(c.listed.size())))
            << window->SSPanelSelectedNum->text().toStdString();
        // The search button follows the list: with nobody listed there is nothing to search for.
        EXPECT_EQ(window->cmdSearch->isEnabled(), !c.listed.isEmpty());
    }
    // Ticking one kind of selection unticks the other.
    window->CheckPersonAll->setChecked(true);
    EXPECT_FALSE(window->CheckDept->isChecked());
    EXPECT_FALSE(window->CheckPos->isChecked());
    // The same rule in the other direction, started from the position box.
    window->CheckPos->setChecked(true);
    EXPECT_FALSE(window->CheckPersonAll->isChecked());
}

TEST_F(Window, ClickedThirdRowNarrowsTwoSearches) {
    WriteDayFiles({{kMonday, "08:00:00", "00000042"},
                   {kMonday, "08:10:00", "00000099"},
                   {kMonday, "08:20:00", "00000111"}});
    Period(kMonday, kMonday);
    window->ComboDept->setCurrentText("Dev");
    window->CheckDept->setChecked(true);
    ASSERT_EQ(Listed(), QStringList({"00000042", "00000099", "00000111"}));
    ClickUserRow(2);
    // The remembered row counts from 1, so that 0 can mean no click: the item at index 2 is stored
    // as 3.
    ASSERT_EQ(window->ClickedUserRow, 3);
    window->cmdSearch->click();
    EXPECT_EQ(ResultUsers(), QStringList({"Choi"}));
    EXPECT_EQ(window->ListViewResult->topLevelItem(0)->text(4), "08:20:00");
    // The search uses up the click and resets the row to 0, but the narrowing to Choi stays in
    // force. The visible list keeps its three users, so it does not show which of them will be
    // searched.
    EXPECT_EQ(window->ClickedUserRow, 0);
    window->cmdSearch->click();
    EXPECT_EQ(ResultUsers(), QStringList({"Choi"})) << "until the list is rebuilt";
    EXPECT_EQ(Listed().size(), 3);

    // Going to Ops and back rebuilds the list, which lifts the narrowing. Setting "Dev" directly
    // would change nothing, since the combo box already shows it.
    window->ComboDept->setCurrentText("Ops");
    window->ComboDept->setCurrentText("Dev");
    window->cmdSearch->click();
    EXPECT_EQ(ResultUsers(), QStringList({"Kim", "Park", "Choi"}));
}

TEST_F(Window, PeriodIsCorrectedToAtMost101Days) {
    window->CheckPersonAll->setChecked(true);
    Period(kMonday, kMonday.addDays(150));
    // The picker itself is corrected as soon as the date is set, before any search, so the user
    // sees the period that will be used.
    EXPECT_EQ(window->DTPickerEnd->date(), kMonday.addDays(100));
    window->cmdSearch->click();
    // Five users over 101 days make 505 rows, with or without events.
    EXPECT_EQ(window->ListViewResult->topLevelItemCount(), 5 * 101);
    EXPECT_EQ(window->ProgressBar1->value(), window->ProgressBar1->maximum());
    // An end before the start is moved to the start, which leaves one day and so one row for each
    // of the five users.
    Period(kMonday, kMonday.addDays(-3));
    EXPECT_EQ(window->DTPickerEnd->date(), kMonday);
    window->cmdSearch->click();
    EXPECT_EQ(window->ListViewResult->topLevelItemCount(), 5);
    EXPECT_TRUE(window->cmdExcel->isEnabled());
    // Clearing must also disable the export, since there are no rows left to write.
    window->cmdClear->click();
    EXPECT_EQ(window->ListViewResult->topLevelItemCount(), 0);
    EXPECT_FALSE(window->cmdExcel->isEnabled());
}

TEST_F(Window, ColumnClickSortsDescendingThenAscending) {
    // The sort direction is kept in program-wide state and not in the window, so a click in an
    // earlier test would otherwise turn the first order round.
    Mod_GeneralFun::ColumnSortState() = {};
    WriteDayFiles({{kMonday, "08:50:00", "00000042"},
                   {kMonday, "07:10:00", "00000077"},
                   {kMonday, "09:30:00", "00000099"}});
    window->CheckPersonAll->setChecked(true);
    Period(kMonday, kMonday);
    window->cmdSearch->click();
    QHeaderView* header = window->ListViewResult->header();
    // The signal is emitted directly, which tests the handler without depending on where the
    // header is drawn. Column 4 is the IN.
    emit header->sectionClicked(4);
    // The times are compared as text, where "-" comes before the digits. Users without an IN are
    // therefore last in descending and first in ascending order.
    EXPECT_EQ(Column(window->ListViewResult, 4),
              QStringList({"09:30:00", "08:50:00", "07:10:00", "--", "--"}));
    emit header->sectionClicked(4);
    EXPECT_EQ(Column(window->ListViewResult, 4),
              QStringList({"--", "--", "07:10:00", "08:50:00", "09:30:00"}));
}

// The window can be left by close() and by reject(), and both have to store the setting. The test
// takes one way with the box ticked and the other with it unticked.
TEST_F(Window, WeekDayDisplaySurvivesReopening) {
    EXPECT_FALSE(window->CheckWeekDay->isChecked());
    window->CheckWeekDay->setChecked(true);
    window->close();
    EXPECT_EQ(Mod_Setup::ReadIniSetup("ATTENDANCE", "WeekDayDisplay"), "1");
    Open();
    EXPECT_TRUE(window->CheckWeekDay->isChecked());
    window->CheckWeekDay->setChecked(false);
    window->reject();
    EXPECT_EQ(Mod_Setup::ReadIniSetup("ATTENDANCE", "WeekDayDisplay"), "0");
    Open();
    EXPECT_FALSE(window->CheckWeekDay->isChecked());
}

TEST_F(Window, DayNamesWithHolidays) {
    // Holidays are counted from 1, so the count of 1 makes entry 1 the one in use.
    site::Holidays().HolidayCount = 1;
    site::Holidays().HolidayDate[1] = "2024-05-07";
    WriteDayFiles({{kMonday, "08:50:00"},
                   {kMonday, "18:20:00"},
                   {kMonday, "09:12:30", "00000099"},
                   {kMonday, "17:40:00", "00000099"},
                   {kMonday.addDays(1), "08:59:59", "00000111"},
                   {kMonday.addDays(1), "18:00:00", "00000111"}});
    window->ComboDept->setCurrentText("Dev");
    window->CheckDept->setChecked(true);
    // Sunday to Tuesday, which gives a plain Sunday, a working day and a holiday next to each
    // other.
    Period(kMonday.addDays(-1), kMonday.addDays(1));
    window->cmdSearch->click();
    // The first three rows are the three days of Kim, the first user listed.
    EXPECT_EQ(Column(window->ListViewResult, 3).mid(0, 3),
              QStringList({"2024-05-05", "2024-05-06", "2024-05-07"}));
    window->CheckWeekDay->setChecked(true);
    // The test searches again after ticking the box, and the new rows replace the old ones. On the
    // holiday "(Hol)" takes the place of the day's name.
    window->cmdSearch->click();
    EXPECT_EQ(Column(window->ListViewResult, 3).mid(0, 3),
              QStringList({"2024-05-05 (Sun)", "2024-05-06 (Mon)", "2024-05-07 (Hol)"}));
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        window->grab().save(shots + "/tattendance.png");
}

TEST_F(Window, TypicalTimesAndChoicesFromTheLists) {
    // The first and the last event carry F1-0 and would be the IN and the OUT if the key choices
    // did not reach the search.
    WriteDayFiles({{kMonday, "08:50:00", "00000123", "Main Door", "F1-0"},
                   {kMonday, "09:10:00", "00000123", "Main Door", "F1-1"},
                   {kMonday, "18:20:00", "00000123", "Main Door", "F1-2"},
                   {kMonday, "18:40:00", "00000123", "Main Door", "F1-0"}});
    window->ComboDept->setCurrentText("QA");
    window->CheckDept->setChecked(true);
    Period(kMonday, kMonday);
    window->ComboAttFKey->setCurrentText("F1-1");
    window->ComboLeaFkey->setCurrentText("F1-2");
    window->CboTypicalH->setCurrentText("08");
    window->CboTypicalM->setCurrentText("30");
    window->CboLTypicalH->setCurrentText("17");
    window->CboLTypicalM->setCurrentText("45");
    window->cmdSearch->click();
    ASSERT_EQ(window->ListViewResult->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = window->ListViewResult->topLevelItem(0);
    QStringList texts;
    for (int c = 0; c <= 9; ++c) texts << row->text(c);
    // With typical times 08:30 and 17:45, the IN of 09:10 is 40 minutes late and the OUT of 18:20
    // is 35 minutes past. The defaults of 09:00 and 18:00 would give 10 and 20 minutes. The empty
    // first text is the hidden column.
    EXPECT_EQ(texts, QStringList({"", "00000123 ()", "Han", "2024-05-06", "09:10:00", "18:20:00",
                                  "09:10:00", "(+00:40:00): Bad", "(+00:35:00): Good", "QA"}));
}

// A failure has to show in three places: one message box, the status line and the error log.
// Monday's readable event must not leave a partial result behind.
TEST_F(Window, UnreadableHistoryIsShownLoggedAndTheButtonsComeBack) {
    window->CheckPersonAll->setChecked(true);
    WriteDayFiles({{kMonday, "08:00:00"}});
    MakeFolder("History/H2024-05-07.TXT");  // there, but no file to read
    Period(kMonday, kMonday.addDays(1));
    window->cmdSearch->click();
    EXPECT_EQ(window->ListViewResult->topLevelItemCount(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_TRUE(boxes.shown[0].text.contains("History of 2024-05-07 could not be read"))
        << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(window->LabelStatus->text().startsWith("History of 2024-05-07 could not be read"));
    EXPECT_TRUE(ErrorLog().contains("History of 2024-05-07 could not be read"));
    EXPECT_TRUE(ErrorLog().contains("F_TAttendance - cmdSearch_Click_err"));
    // The search button has to be usable again after the failure, while the export stays disabled
    // for lack of rows.
    EXPECT_TRUE(window->cmdSearch->isEnabled());
    EXPECT_FALSE(window->cmdExcel->isEnabled());
}

// Lines that cannot be read do not stop the search: all five users get their row, and the count of
// 2 covers the cut-off line and the time without seconds.
TEST_F(Window, PassedOverLinesAreCountedInTheStatus) {
    window->CheckPersonAll->setChecked(true);
    WriteFile(
        "History/H2024-05-06.TXT",
        "\"ACC,2024-05-06,08:50:40,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n"
        "\"ACC,2024-05-06,07:00:00,Main Door,Granted,00000042\"\r\n"
        "\"ACC,2024-05-06,7:00,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,x\"\r\n");
    Period(kMonday, kMonday);
    window->cmdSearch->click();
    EXPECT_EQ(window->ListViewResult->topLevelItemCount(), 5);
    EXPECT_TRUE(window->LabelStatus->text().startsWith("2 history lines passed over"))
        << window->LabelStatus->text().toStdString();
    EXPECT_TRUE(ErrorLog().contains("2 history lines passed over"));
    // Passed-over lines are reported in the status line and the log, without a box that would
    // interrupt the user.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Window, ExportWritesTheHiddenKeyColumnToo) {
    // Answers the save question with a fixed path, so that no file dialog opens and the test does
    // not wait for one.
    struct Chooser : SaveFileChooser {
        QString path;
        QString ChooseSaveFile(const QString&, const QString&) override { return path; }
    } chooser;
    chooser.path = Path("sheet.csv");
    SaveFileChooser* previous_chooser = SetSaveFileChooser(&chooser);
    WriteDayFiles({{kMonday, "08:50:00", "00000123"}, {kMonday, "18:20:00", "00000123"}});
    window->ComboDept->setCurrentText("QA");
    window->CheckDept->setChecked(true);
    Period(kMonday, kMonday);
    window->cmdSearch->click();
    window->cmdExcel->click();
    // Put back before the first ASSERT. A failing ASSERT leaves the function, and the program
    // would then keep a pointer to the local chooser.
    SetSaveFileChooser(previous_chooser);
    const QList<QByteArray> lines = ReadFile("sheet.csv").split('\n');
    ASSERT_GE(lines.size(), 3);
    // The leading comma is the empty hidden column. Each cell is followed by a comma, the last one
    // too, and the "\r" remains because the file was split at "\n".
    EXPECT_EQ(lines[1],
              ",00000123 (),Han,2024-05-06,08:50:00,18:20:00,09:30:00,(-00:10:00): Good,"
              "(+00:20:00): Good,QA,\r");
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the window after a search, in English
// and in Korean.
TEST_F(Window, ShotsInEachLanguage) {
    const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (shots.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    WriteDayFiles({{kMonday, "08:50:00"},
                   {kMonday, "18:20:00"},
                   {kMonday, "09:12:30", "00000099"},
                   {kMonday, "17:40:00", "00000099"}});
    for (const int language : {0, 1}) {
        // The language is set before the window opens, so that each picture shows a window built
        // in that language.
        StartInLanguage(language);
        Open();
        window->ComboDept->setCurrentText("Dev");
        window->CheckDept->setChecked(true);
        Period(kMonday, kMonday);
        window->cmdSearch->click();
        window->grab().save(shots +
                            (language == 0 ? "/tattendance_eng.png" : "/tattendance_kor.png"));
    }
}

}  // namespace
