// The three time-shift editors, headless, checked through "ATTSetup.INI" and the model.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include "attendance/f_tsaset.h"
#include "attendance/f_tsauserset.h"
#include "attendance/f_tsaworksch.h"
#include "attendance/user_time_shift.h"
#include "attendance_world.h"
#include "config/mod_tsainifile.h"
#include "data/site_tables.h"
#include "data/user_table.h"

namespace {

using attendancetest::AttendanceWorld;
using Mod_TSAIniFile::ReadIniATT;
using Mod_TSAIniFile::TimeShift;

// A reference into the program-wide model, with shift, schedule and item counted from 1. Tests use
// it to plant values before a form is built and to see afterwards whether saving changed them.
QString& Item(int shift, int schedule, int item) {
    return TimeShift().WorkSchedule[static_cast<size_t>(shift)][static_cast<size_t>(schedule)]
                                   [static_cast<size_t>(item)];
}

void Shoot(QWidget& form, const char* name) {
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the editor as shown.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        form.show();
        form.grab().save(shots + u'/' + QLatin1String(name));
    }
}

class Editors : public AttendanceWorld {
  protected:
    // The settings file cannot be written: a folder stands where it belongs.
    void BreakTheFile() { MakeFolder("SystemSetup/ATTSetup.INI"); }
    // Looks at the last recorded box, and first makes sure there is one, since back() on an empty
    // list is undefined.
    bool ErrorBoxShown() const {
        return !boxes.shown.empty() && boxes.shown.back().title == "ERROR";
    }
};

// Basic setup.

TEST_F(Editors, LowerCountKeepsAndSavesTheRowsAboveIt) {
    // Set before the form is built, because the form takes its values from the model then. Row 4
    // lies within the five shifts now and outside the two chosen later.
    TimeShift().TotalTS = 5;
    TimeShift().TSName[4] = "Night";
    TimeShift().TotalWS[4] = 7;
    F_TSASet form;
    EXPECT_EQ(form.CboTotalTimeShift->currentText(), "5");
    EXPECT_EQ(form.TextTSName[4]->text(), "Night");
    EXPECT_EQ(form.CboWorkSch[4]->currentText(), "7");
    EXPECT_TRUE(form.TextTSName[5]->isEnabled());
    EXPECT_FALSE(form.TextTSName[6]->isEnabled());

    // Index 1 is a count of 2, so row 2 stays open and row 3 is closed.
    form.CboTotalTimeShift->setCurrentIndex(1);
    EXPECT_TRUE(form.TextTSName[2]->isEnabled());
    EXPECT_FALSE(form.TextTSName[3]->isEnabled());
    EXPECT_FALSE(form.CboWorkSch[4]->isEnabled());
    EXPECT_EQ(form.TextTSName[4]->text(), "Night") << "kept while disabled";
    form.TextTSName[1]->setText("Day");
    Shoot(form, "tsaset.png");
    form.cmdOK->click();

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ReadIniATT("CONFIG", "TotalTS"), "2");
    EXPECT_EQ(ReadIniATT("CONFIG", "TSName1"), "Day");
    // Saving writes the disabled rows as well: shift 4 keeps "Night" and 7 schedules though the
    // count is now 2, and raising the count later brings them back.
    EXPECT_EQ(ReadIniATT("CONFIG", "TSName4"), "Night");
    EXPECT_EQ(ReadIniATT("CONFIG", "TotalWS4"), "7");
    // A row nobody touched is written with its default name and count.
    EXPECT_EQ(ReadIniATT("CONFIG", "TSName10"), "TS-10");
    EXPECT_EQ(ReadIniATT("CONFIG", "TotalWS10"), "3");
    EXPECT_EQ(TimeShift().TotalTS, 2);
    EXPECT_EQ(TimeShift().TSName[1], "Day");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Editors, BasicSetupWriteFailureShowsAnErrorAndChangesNothing) {
    BreakTheFile();
    F_TSASet form;
    form.CboTotalTimeShift->setCurrentIndex(6);
    form.TextTSName[1]->setText("Day");
    form.cmdOK->click();
    EXPECT_TRUE(ErrorBoxShown());
    EXPECT_NE(form.result(), QDialog::Accepted) << "left open to try again";
    // The model still has the default count and name, although the form holds 7 and "Day": a
    // failed write must not leave the program running on values the file lacks.
    EXPECT_EQ(TimeShift().TotalTS, 3);
    EXPECT_EQ(TimeShift().TSName[1], "TS-1");
}

// User time shifts.

class UserShifts : public Editors {
  protected:
    void SetUp() override {
        Editors::SetUp();
        SetUsers({{"00000001", "Ann", "Ops", "1"},
                  {"00000002", "Bo", "Dev", "2"},
                  {"00000003", "Cy", "Dev", "1"}});
        // SetUsers gives everyone the position "None"; a different one here shows that the list
        // reads the right user's position.
        members::Users().Position[2] = "Lead";
    }
    // The five columns are ID, name, department, position and the name of the time shift.
    static QStringList Row(const F_TSAUserSet& form, int r) {
        QStringList texts;
        for (int c = 0; c < 5; ++c) texts << form.ListUser->topLevelItem(r)->text(c);
        return texts;
    }
    static void Check(F_TSAUserSet& form, int r) {
        form.ListUser->topLevelItem(r)->setCheckState(0, Qt::Checked);
    }
};

TEST_F(UserShifts, ListsUsersAndAllTenShifts) {
    TimeShift().TSName[2] = "Late";
    F_TSAUserSet form;
    // Ten shifts and the "---" entry at index 0, so an index in this list is the shift's number.
    ASSERT_EQ(form.CboTimeShift->count(), 11) << "all ten, whatever TotalTS is";
    EXPECT_EQ(form.CboTimeShift->itemText(0), "---");
    EXPECT_EQ(form.CboTimeShift->itemText(10), "TS-10");
    ASSERT_EQ(form.ListUser->topLevelItemCount(), 3);
    EXPECT_EQ(Row(form, 1), QStringList({"00000002", "Bo", "Dev", "Lead", "Late"}));
    EXPECT_EQ(form.ListUser->headerItem()->text(4), "Time Shift");
    // With "---" there is no shift to give, so the button is off, and it goes off again when "---"
    // is picked after a shift.
    EXPECT_FALSE(form.cmdChangeTimeShift->isEnabled());
    form.CboTimeShift->setCurrentIndex(3);
    EXPECT_TRUE(form.cmdChangeTimeShift->isEnabled());
    form.CboTimeShift->setCurrentIndex(0);
    EXPECT_FALSE(form.cmdChangeTimeShift->isEnabled());
}

TEST_F(UserShifts, CheckedUsersChangeAtOnce) {
    F_TSAUserSet form;
    Check(form, 0);
    Check(form, 2);
    EXPECT_EQ(form.ListUser->topLevelItem(0)->foreground(3).color(), QColor(Qt::blue));
    EXPECT_EQ(form.ListUser->topLevelItem(1)->foreground(0).color(), QColor(Qt::black));
    // Ticking colours the row blue and unticking must turn it black again; the row is then ticked
    // once more so that it takes part in the change.
    form.ListUser->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(form.ListUser->topLevelItem(2)->foreground(0).color(), QColor(Qt::black));
    Check(form, 2);
    form.CboTimeShift->setCurrentIndex(7);
    Shoot(form, "tsauserset.png");
    form.cmdChangeTimeShift->click();

    EXPECT_EQ(ReadIniATT("USERTIMESHIFT", "00000001"), "7");
    // Bo was not ticked, so no entry is written for him and reading gives an empty text. His shift
    // 2 stays in the model.
    EXPECT_EQ(ReadIniATT("USERTIMESHIFT", "00000002"), "");
    EXPECT_EQ(ReadIniATT("USERTIMESHIFT", "00000003"), "7");
    // Index 0 is the filler in front of user 1, so the new 7s stand at indexes 1 and 3.
    EXPECT_EQ(attendance::UserTimeShift(), std::vector<QString>({"", "7", "2", "7"}));
    EXPECT_EQ(Row(form, 0)[4], "TS-7");
    EXPECT_EQ(Row(form, 1)[4], "TS-2");
    EXPECT_EQ(form.ListUser->topLevelItem(0)->checkState(0), Qt::Checked) << "marks stay";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(UserShifts, UserGoneFromTheTableIsSkippedAndTheOthersChange) {
    F_TSAUserSet form;
    for (int r = 0; r < 3; ++r) Check(form, r);
    // The form still lists three users, but Bo is gone and Cy has moved from index 3 to index 2.
    // The change has to find users by ID: going by row number would miss Cy.
    SetUsers({{"00000001", "Ann", "Ops", "1"}, {"00000003", "Cy", "Dev", "1"}});
    form.CboTimeShift->setCurrentIndex(4);
    form.cmdChangeTimeShift->click();
    EXPECT_EQ(ReadIniATT("USERTIMESHIFT", "00000001"), "4");
    EXPECT_EQ(ReadIniATT("USERTIMESHIFT", "00000002"), "");
    EXPECT_EQ(ReadIniATT("USERTIMESHIFT", "00000003"), "4");
    // The skipped user's row keeps the shift it showed, and the row after it is still handled.
    EXPECT_EQ(Row(form, 1)[4], "TS-2");
    EXPECT_EQ(Row(form, 2)[4], "TS-4");
}

TEST_F(UserShifts, WriteFailureShowsAnErrorAndKeepsTheShift) {
    BreakTheFile();
    F_TSAUserSet form;
    Check(form, 0);
    form.CboTimeShift->setCurrentIndex(4);
    form.cmdChangeTimeShift->click();
    EXPECT_TRUE(ErrorBoxShown());
    EXPECT_EQ(attendance::UserTimeShift()[1], "1");
    // The list must agree with the model and the file, so it does not show the shift that could
    // not be written.
    EXPECT_EQ(Row(form, 0)[4], "TS-1");
}

// Work schedules.

class WorkSchedule : public Editors {
  protected:
    static QString Stored(const char* key) { return ReadIniATT("WORKSCHEDULE", key); }
};

TEST_F(WorkSchedule, SavesTheShownScheduleAsStored) {
    F_TSAWorkSch form;
    // By default there are three shifts with three schedules each, and the first of both is shown.
    EXPECT_EQ(form.SSTabTimeShift->count(), 3);
    EXPECT_EQ(form.SSTabTimeShift->tabText(0), "TS-1");
    EXPECT_EQ(form.SSTabWorkSchedule->count(), 3);
    EXPECT_EQ(form.SSTabWorkSchedule->tabText(2), "WS-3");
    form.cmdOK->click();
    // Items are stored in order from item 1, and times are minutes of the day: item 11 is 540, or
    // 09:00, and item 16 is 1080, or 18:00. Unused items at the end are stored empty, so their
    // commas remain.
    EXPECT_EQ(Stored("1-1"),
              "0,0,1,1,1,1,1,0,0,All,540,0,1080,0,All,1080,540,1440,1,720,780,1,0,480,1,1140,"
              "1440,0,0,0,,,,,,,,,,,");
    EXPECT_EQ(Stored("1-2"), "") << "only the shown schedule";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "SAVE");
    EXPECT_EQ(boxes.shown[0].text, "This Work Schedule (TS-1 : 1) is saved");
}

TEST_F(WorkSchedule, ControlsShowTheItems) {
    // Times may run past midnight: 1500 minutes is 25 hours and 0 minutes, shown as 25 and 00 and
    // not as 01:00.
    Item(2, 1, 11) = "1500";
    // A function key is stored by number, and the list shows its name: 12 is the second key of the
    // second group, "F2-1".
    Item(2, 1, 14) = "12";
    TimeShift().TotalWS[2] = 5;
    F_TSAWorkSch form;
    form.SSTabWorkSchedule->setCurrentIndex(2);
    EXPECT_EQ(form.CurrentSchedule(), 3);
    EXPECT_TRUE(form.CheckDay[1]->isChecked()) << "schedule 3 on holidays";
    EXPECT_EQ(form.CboOTType[2]->currentText(), "OverTime-3");

    form.SSTabTimeShift->setCurrentIndex(1);
    EXPECT_EQ(form.CurrentShift(), 2);
    // The schedule tab stood on 3 in the first shift. Going back to 1 avoids pointing at a
    // schedule the new shift may not have.
    EXPECT_EQ(form.CurrentSchedule(), 1) << "a new shift shows schedule 1";
    EXPECT_EQ(form.SSTabWorkSchedule->currentIndex(), 0);
    EXPECT_EQ(form.SSTabWorkSchedule->count(), 5);
    EXPECT_EQ(form.CboAttTypicalH->currentText(), "25");
    EXPECT_EQ(form.CboAttTypicalM->currentText(), "00");
    EXPECT_EQ(form.CboLeaFKey->currentText(), "F2-1");
    EXPECT_EQ(form.CboLunEnaEndH->currentText(), "13");
    EXPECT_FALSE(form.CheckDay[8]->isChecked());
    // Box 1 stands for holidays and box 3 for Monday, so a weekday's box lies one past its number
    // when Sunday is 1.
    EXPECT_TRUE(form.CheckDay[2 + 1]->isChecked()) << "Monday";
    form.cmdOK->click();
    EXPECT_TRUE(Stored("2-1").startsWith("0,0,1,1,1,1,1,0,0,All,1500,0,1080,12,All,"));
    EXPECT_EQ(boxes.shown.back().text, "This Work Schedule (TS-2 : 1) is saved");
}

TEST_F(WorkSchedule, UnsavedEditsAreDroppedOnTabChange) {
    F_TSAWorkSch form;
    form.CboAttTypicalH->setCurrentIndex(7);
    // Leaving and coming back loads the controls from the model again, so the hour is 09 from the
    // stored 540 and the edit is lost. Nothing is written on the way.
    form.SSTabWorkSchedule->setCurrentIndex(1);
    form.SSTabWorkSchedule->setCurrentIndex(0);
    EXPECT_EQ(form.CboAttTypicalH->currentText(), "09");
    EXPECT_EQ(Item(1, 1, 11), "540");
}

TEST_F(WorkSchedule, MissingControllerShowsAndSavesAsAll) {
    // Controllers count from 1, and the list has "All" in front of them, hence three entries for
    // two controllers.
    site::Controllers().ControllerCount = 2;
    site::Controllers().ControllerName[1] = "Main Door";
    site::Controllers().ControllerName[2] = "Back Door";
    Item(1, 1, 10) = "Back Door";
    // This name is not in the controller table. The form falls back to "All", and saving stores
    // "All" in place of the old name.
    Item(1, 1, 15) = "Old Gate";
    F_TSAWorkSch form;
    EXPECT_EQ(form.CboAttController->count(), 3);
    EXPECT_EQ(form.CboAttController->currentText(), "Back Door");
    EXPECT_EQ(form.CboLeaController->currentText(), "All");
    form.cmdOK->click();
    EXPECT_TRUE(Stored("1-1").startsWith("0,0,1,1,1,1,1,0,0,Back Door,540,0,1080,0,All,"));
}

TEST_F(WorkSchedule, ValuesNoListShowsAreKeptUnlessPicked) {
    // Each of these is outside what its list offers: key 41 of 40, type 5, 2200 minutes (36:40), a
    // negative time and a text that is no number.
    Item(1, 1, 9) = "41";
    Item(1, 1, 22) = "5";
    Item(1, 1, 12) = "2200";
    Item(1, 1, 13) = "-5";
    Item(1, 1, 24) = "x";
    F_TSAWorkSch form;
    EXPECT_EQ(form.CboAttFKey->currentIndex(), -1);
    EXPECT_EQ(form.CboOTType[1]->currentIndex(), -1);
    EXPECT_EQ(form.CboAttEnaStaH->currentIndex(), -1);
    EXPECT_EQ(form.CboAttEnaStaM->currentIndex(), -1);
    EXPECT_EQ(form.CboAttEnaEndH->currentIndex(), -1);
    // Start and end have no shown value, so there is no bar to draw between them.
    EXPECT_TRUE(form.SSPanelLine[2]->isHidden());
    form.cmdOK->click();
    // The defaults with the five odd values left as they were: an empty choice in a list must not
    // be saved over the stored text.
    EXPECT_EQ(Stored("1-1"),
              "0,0,1,1,1,1,1,0,41,All,540,2200,-5,0,All,1080,540,1440,1,720,780,5,0,x,1,1140,1440,"
              "0,0,0,,,,,,,,,,,");

    // The operator picks an hour: the minute follows as 00.
    form.CboAttEnaEndH->setCurrentIndex(20);
    // setCurrentIndex does not send activated, which Qt keeps for a choice by the user, so the
    // test sends it itself to reach the code that fills in the minute.
    emit form.CboAttEnaEndH->activated(20);
    EXPECT_EQ(form.CboAttEnaEndM->currentIndex(), 0);
    form.CboAttFKey->setCurrentIndex(3);
    form.cmdOK->click();
    // Hour 20 with minute 00 is stored as 1200, and key 3 replaces 41. The start, 2200, was not
    // picked and stays.
    EXPECT_TRUE(Stored("1-1").startsWith("0,0,1,1,1,1,1,0,3,All,540,2200,1200,0,"));
}

TEST_F(WorkSchedule, WriteFailureShowsAnErrorAndKeepsTheModel) {
    BreakTheFile();
    F_TSAWorkSch form;
    form.CboAttTypicalH->setCurrentIndex(8);
    form.cmdOK->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    // The error is the single box shown, so the operator is not also told that the schedule was
    // saved.
    EXPECT_FALSE(boxes.shown[0].text.contains("is saved"));
    EXPECT_EQ(Item(1, 1, 11), "540");
}

TEST_F(WorkSchedule, ChartFollowsTheControls) {
    F_TSAWorkSch form;
    form.show();
    // Takes minutes of the day, as the model stores them: 570 becomes 9 and 30.
    const auto point = [&form](int minutes) { return form.GetPoint(minutes / 60, minutes % 60); };
    const QLabel* grid9 = form.SSPanelGrid[9];
    EXPECT_EQ(form.GetPoint(9, 0), grid9->x());
    // Half past lies half of the cell's width plus one to the right of the hour: for a cell 19
    // wide, 10 pixels.
    EXPECT_EQ(form.GetPoint(9, 30), grid9->x() + (grid9->width() + 1) / 2);
    EXPECT_EQ(form.GetPoint(25, 0), form.SSPanelGrid[25]->x());

    struct Bar {
        int bar;
        bool shown;
        int from = 0, to = 0;
    };
    // Bars left out of the list are not looked at. isHidden tells whether the bar itself was
    // hidden, whereas isVisible would also depend on its parents, and a hidden bar's place is not
    // checked.
    const auto check = [&](const std::vector<Bar>& bars) {
        for (const Bar& b : bars) {
            SCOPED_TRACE(testing::Message() << "bar " << b.bar);
            const QLabel* line = form.SSPanelLine[static_cast<size_t>(b.bar)];
            EXPECT_EQ(!line->isHidden(), b.shown);
            if (!b.shown) continue;
            EXPECT_EQ(line->x(), point(b.from));
            EXPECT_EQ(line->width(), point(b.to) - point(b.from));
        }
    };
    // Shift 1, schedule 1 defaults: lunch on, bands 1 and 2 of type 1.
    check({{1, true, 540, 720},
           {11, true, 780, 1080},
           {2, true, 0, 1080},
           {3, true, 540, 1440},
           {4, true, 720, 780},
           {5, true, 540, 1080},
           {6, true, 540, 1080},
           {7, true, 0, 480},
           {17, true, 1140, 1440},
           {8, false},
           {9, false},
           {18, false},
           {27, false},
           {28, false},
           {29, false}});
    Shoot(form, "tsaworksch.png");

    // Without lunch the work bar is no longer split: bar 1 runs on from 540 to 1080, and bars 11
    // and 4 disappear.
    form.CheckLunEnable->setChecked(false);
    // Overtime bars are numbered by band and type, ten apart for each band: band 1 uses 7 to 9,
    // band 2 17 to 19 and band 3 27 to 29. Type 3 in band 1 therefore moves its bar from 7 to 9,
    // and type 2 in band 3 is bar 28.
    form.CboOTType[1]->setCurrentIndex(3);
    form.CboOTType[3]->setCurrentIndex(2);
    // Hours 25 and 30 belong to the next day, so the bar runs from 1500 to 1800 minutes.
    form.CboOTEnaStaH[3]->setCurrentIndex(25);
    form.CboOTEnaStaM[3]->setCurrentIndex(0);
    form.CboOTEnaEndH[3]->setCurrentIndex(30);
    form.CboOTEnaEndM[3]->setCurrentIndex(0);
    check({{1, true, 540, 720}, {11, true, 780, 1080}});  // drawn only on refresh
    form.cmdRefresh->click();
    check({{1, true, 540, 1080},
           {11, false},
           {4, false},
           {7, false},
           {9, true, 0, 480},
           {28, true, 1500, 1800}});

    // A period ending before it starts is not drawn.
    form.CboAttEnaEndH->setCurrentIndex(0);
    // The arrival period now starts at 05:00 and ends at 00:00; its width would be negative, so
    // bar 2 is hidden.
    form.CboAttEnaStaH->setCurrentIndex(5);
    form.cmdRefresh->click();
    check({{2, false}});
}

}  // namespace
