// The in/out panel and its settings window, headless, over history day files written by the
// program's own writer.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include "config/list_export.h"
#include "config/mod_languagetable.h"
#include "config/settings_file.h"
#include "inout_fixture.h"
#include "monitor/f_panelinout.h"
#include "monitor/f_panelinoutset.h"
#include "testing/engine_world.h"
#include "testing/program_folder_test.h"

namespace {

// Saves a place setup, six users and a clock that stands at 12:30 of the tests' today. A test that
// needs other places saves them over these before it calls Open.
class PanelInOut : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SystemSetup");
        MakeFolder("History");
        InOutConfig config;
        inouttest::Configure(config);
        ASSERT_TRUE(Mod_UserInOutiniFile::fnc_SaveInOutSetup(config));
        inouttest::AddUsers(6);
        clock.now = QDateTime(inouttest::kToday, QTime(12, 30, 0));
    }
    // The user table is shared by the whole program, so it is emptied here, or these users would
    // still be there after the test.
    void TearDown() override {
        members::Users() = {};
        ProgramFolderTest::TearDown();
    }
    // Opening makes a first run by itself, so the list is filled on return. The panel looks at the
    // fixture's own clock, so a test moves time by changing clock.now.
    std::unique_ptr<F_PanelInOut> Open() {
        auto panel = std::make_unique<F_PanelInOut>(nullptr, clock);
        panel->show();
        return panel;
    }
    // topLevelItem gives null past the end and the texts then stay empty, so a missing row shows
    // as a failed comparison, not as a crash.
    static QStringList Row(const F_PanelInOut& p, int row) {
        QStringList texts;
        const QTreeWidgetItem* item = p.ListViewResult->topLevelItem(row);
        for (int c = 0; item && c < 7; ++c) texts << item->text(c);
        return texts;
    }
    // The last column reads " 00000001   (User 1 , Dept 1)": skipping the leading space and taking
    // eight characters leaves "00000001".
    static QStringList UserIDs(const F_PanelInOut& p) {
        QStringList ids;
        for (int r = 0; r < p.ListViewResult->topLevelItemCount(); ++r)
            ids << p.ListViewResult->topLevelItem(r)->text(6).mid(1, 8);
        return ids;
    }
    // Nodes are found by the key kept under UserRole, not by their caption; null when no node has
    // the key.
    static QTreeWidgetItem* Node(const F_PanelInOut& p, const QString& key) {
        for (QTreeWidgetItemIterator it(p.TreeViewController); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
        return nullptr;
    }
    static QStringList Tree(const F_PanelInOut& p) {
        QStringList nodes;
        for (QTreeWidgetItemIterator it(p.TreeViewController); *it; ++it)
            nodes << (*it)->data(0, Qt::UserRole).toString() + ' ' + (*it)->text(0);
        return nodes;
    }
    managertest::FixedClock clock;
};

TEST_F(PanelInOut, ListsEveryUserWithTheirLastPlace) {
    inouttest::Write(inouttest::Written::DayFiles);
    auto panel = Open();
    EXPECT_EQ(panel->windowTitle(), "User In/Out Panel");
    EXPECT_EQ(Tree(*panel),
              QStringList({"A000000 AREA", "A001000 [Building] North", "A001050 [Department] Lab",
                           "A001051 [Room] Clean", "A002000 [Building] South"}));
    // User 1 left North the evening before the tests' today, so the building is still named while
    // department and room are dashes.
    EXPECT_EQ(Row(*panel, 0),
              QStringList({"", " North", " -----", " -----", " OUT", " 2024-03-06  18:00:00",
                           " 00000001   (User 1 , Dept 1)"}));
    EXPECT_EQ(Row(*panel, 4),
              QStringList({"", " North", " Lab", " Clean", " IN", " 2024-03-06  10:00:01",
                           " 00000005   (User 5 , Dept 5)"}));
    EXPECT_EQ(panel->SSPanel_Total->text(), "6 / 6");
    EXPECT_EQ(panel->SSPanel_Bldg->text(), "All");
    EXPECT_TRUE(panel->cmdExcel->isEnabled());
    // Out of the building: black; out of the department: the building still blue.
    auto colour = [&](int row, int col) {
        return panel->ListViewResult->topLevelItem(row)->foreground(col).color();
    };
    EXPECT_EQ(colour(0, 1), QColor(Qt::black));
    EXPECT_EQ(colour(1, 1), QColor(Qt::blue));
    EXPECT_EQ(colour(1, 2), QColor(Qt::black));
    EXPECT_EQ(colour(4, 3), QColor(Qt::blue));

    // A place also lists the users of the places inside it: Clean holds 5, Lab adds 3, North adds
    // 2 and 6. User 1, who is out, shows at the root alone. The captions name the path to the
    // node, with dashes below the chosen level.
    const struct {
        const char* key;
        QStringList users;
        const char *bldg, *dept, *room;
    } places[] = {
        {"A001000", {"00000002", "00000003", "00000005", "00000006"}, "North", "-----", "-----"},
        {"A001050", {"00000003", "00000005"}, "North", "Lab", "-----"},
        {"A001051", {"00000005"}, "North", "Lab", "Clean"},
        {"A002000", {"00000004"}, "South", "-----", "-----"},
        {"A000000",
         {"00000001", "00000002", "00000003", "00000004", "00000005", "00000006"},
         "All",
         "All",
         "All"},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.key);
        panel->TreeViewController_NodeClick(Node(*panel, p.key));
        EXPECT_EQ(UserIDs(*panel), p.users);
        EXPECT_EQ(panel->SSPanel_Bldg->text(), p.bldg);
        EXPECT_EQ(panel->SSPanel_Dept->text(), p.dept);
        EXPECT_EQ(panel->SSPanel_Room->text(), p.room);
        EXPECT_EQ(panel->SelectedNodeKey, p.key);
        EXPECT_EQ(Node(*panel, p.key)->background(0).color(), QColor(255, 192, 255));
    }
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        panel->TimerDelay500_Timer();
        panel->grab().save(shots + "/panelinout_open.png");  // at its opening size
        panel->resize(1200, 600);
        panel->TimerDelay500_Timer();  // the clock as the first tick shows it
        panel->grab().save(shots + "/panelinout.png");
    }
}

// The width each column was given is held against the header's own hint for its title; column 0 is
// left out.
TEST_F(PanelInOut, EveryColumnTitleIsWholeAtTheOpeningSize) {
    inouttest::Write(inouttest::Written::DayFiles);
    auto panel = Open();
    QHeaderView* header = panel->ListViewResult->header();
    for (int c = 1; c < 7; ++c) {
        SCOPED_TRACE(header->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
    }
}

TEST_F(PanelInOut, RowsSortAndExportAsShown) {
    inouttest::Write(inouttest::Written::DayFiles);
    auto panel = Open();
    const QList<QByteArray> csv =
        Mod_GeneralFun::ListViewCsvText(panel->ListViewResult, 1).split('\n');
    // Eight pieces: the titles, the six users and an empty one behind the last line break. Lines
    // end in "\r\n", so the split leaves the "\r"; the user field is quoted because it holds a
    // comma.
    ASSERT_EQ(csv.size(), 8);
    EXPECT_EQ(
        csv[1],
        ", North, -----, -----, OUT, 2024-03-06  18:00:00,\" 00000001   (User 1 , Dept 1)\",\r");
    const QStringList ascending = {"00000001", "00000002", "00000003",
                                   "00000004", "00000005", "00000006"};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // The rows already stand in ascending order, so the first click turns them round and the
    // second turns them back. The third leaves them descending, which gives the run after it
    // something to undo.
    panel->ListViewResult_ColumnClick(6);
    EXPECT_EQ(UserIDs(*panel), descending);
    EXPECT_EQ(Row(*panel, 1)[3], " Clean") << "user 5's row moved whole";
    panel->ListViewResult_ColumnClick(6);
    EXPECT_EQ(UserIDs(*panel), ascending);
    panel->ListViewResult_ColumnClick(6);
    panel->Run();
    EXPECT_EQ(UserIDs(*panel), ascending) << "a run lists the users in table order";
}

TEST_F(PanelInOut, ARefreshShowsTheNewStateInTheSameRows) {
    inouttest::Write(inouttest::Written::DayFiles);
    auto panel = Open();
    // Made current so that the checks at the end can see the run drop the selection.
    panel->ListViewResult->setCurrentItem(panel->ListViewResult->topLevelItem(3));
    // Half an hour before the time on the clock, user 1, out since yesterday, goes in through
    // Door-3 and so stands in Clean, inside Lab and North.
    engine::EventHistory().History_Save(
        inouttest::Event(0, "12:00:00", "Door-3", "00000001", "F1"));
    panel->Run();
    EXPECT_EQ(Row(*panel, 0),
              QStringList({"", " North", " Lab", " Clean", " IN", " 2024-03-07  12:00:00",
                           " 00000001   (User 1 , Dept 1)"}));
    EXPECT_EQ(panel->ListViewResult->topLevelItem(0)->foreground(3).color(), QColor(Qt::blue));
    EXPECT_EQ(panel->ListViewResult->topLevelItemCount(), 6);
    EXPECT_EQ(panel->ListViewResult->currentItem(), nullptr) << "as a list filled again";
    EXPECT_TRUE(panel->ListViewResult->selectedItems().isEmpty());
}

// Thirteen days are written with one event each. The first read takes today and the ten days
// before it, leaving out those of 11 and 12 days ago.
TEST_F(PanelInOut, ElevenDaysFirstThenFromTheDayBefore) {
    for (int ago = 0; ago <= 12; ++ago)
        engine::EventHistory().History_Save(
            inouttest::Event(ago, "08:00:00", "Gate-A", "00000001", "F1"));
    auto panel = Open();
    EXPECT_EQ(panel->LastRead().days_read, 11);
    EXPECT_EQ(panel->LastRead().events, 11);
    panel->Run();
    EXPECT_EQ(panel->LastRead().days_read, 2) << "the day before the last run, and today";
    // Next morning, before anything is written today: the two days before.
    clock.now = clock.now.addDays(1);
    // The last run was on 2024-03-07, so this one goes back to 2024-03-06. The new day has no
    // events yet and is not counted, which leaves two days with one event each.
    panel->Run();
    EXPECT_EQ(panel->LastRead().days_read, 2);
    EXPECT_EQ(panel->LastRead().events, 2);
    EXPECT_EQ(panel->State().UserLastEvent(1), "2024-03-07  08:00:00");
}

// A tick stands for half a second and is called by hand, so the test does not wait. Ninety seconds
// make 180 ticks, and the run comes on the tick after the bar is full. Opening has already run, so
// runs are counted from there.
TEST_F(PanelInOut, AutoRefreshEveryPeriod) {
    auto panel = Open();
    const int runs = panel->Runs();
    panel->CboAutoRefresh->setCurrentIndex(8);
    EXPECT_EQ(panel->CboAutoRefresh->currentText(), "90 Sec");
    for (int tick = 1; tick <= 180; ++tick) panel->TimerDelay500_Timer();
    EXPECT_EQ(panel->Runs(), runs);
    EXPECT_EQ(panel->ProgressBar1->maximum(), 180);
    panel->TimerDelay500_Timer();
    EXPECT_EQ(panel->Runs(), runs + 1) << "the 181st tick runs";
    EXPECT_EQ(panel->RefreshTicks, 0);
    panel->CheckAutoRun->setChecked(false);
    clock.now = clock.now.addSecs(5);
    // More than two periods of 181 ticks, so a refresh that was still on would have run twice.
    for (int tick = 1; tick <= 400; ++tick) panel->TimerDelay500_Timer();
    EXPECT_EQ(panel->Runs(), runs + 1);
    EXPECT_EQ(panel->TextTime->text(), "12:30:05") << "the clock goes on";
}

// The empty setup replaces the fixture's before the panel opens. Users stay listed although no
// event can place them. Their in/out and time columns hold "-----" without the leading space that
// the place columns have.
TEST_F(PanelInOut, NoBuildingsListsEveryoneWithoutAPlace) {
    InOutConfig none;
    Mod_UserInOutiniFile::fnc_DefaultInOutSetup(none);
    none.BuildingCount = 0;
    ASSERT_TRUE(Mod_UserInOutiniFile::fnc_SaveInOutSetup(none));
    inouttest::Write(inouttest::Written::DayFiles);
    auto panel = Open();
    EXPECT_EQ(Tree(*panel), QStringList({"A000000 AREA"}));
    EXPECT_EQ(panel->ListViewResult->topLevelItemCount(), 6);
    EXPECT_EQ(Row(*panel, 2), QStringList({"", " -----", " -----", " -----", "-----", "-----",
                                           " 00000003   (User 3 , Dept 3)"}));
}

TEST_F(PanelInOut, ExportIsOffForAnEmptyList) {
    inouttest::Write(inouttest::Written::DayFiles);
    auto panel = Open();
    EXPECT_TRUE(panel->cmdExcel->isEnabled());
    // Changed in memory, without a save. With its entry reader renamed, the room loses user 5, its
    // one occupant, and its list comes out empty.
    Mod_UserInOutiniFile::InOut().Room[1][1][1].InController = "Nowhere";
    panel->DisplayTree();
    panel->TreeViewController_NodeClick(Node(*panel, "A001051"));
    EXPECT_EQ(panel->ListViewResult->topLevelItemCount(), 0);
    EXPECT_FALSE(panel->cmdExcel->isEnabled());
}

// A settings window is given the panel it belongs to, because saving redraws that panel. The tests
// declare the window after the panel, so it is destroyed first.
class PanelInOutSet : public PanelInOut {
  protected:
    // The language the program starts in (0 English, 1 Korean): its shipped file in
    // MultiLanguage/, loaded as at start-up.
    void StartInLanguage(int language) const {
        MakeFolder("MultiLanguage");
        const QString name = Mod_LanguageTable::LanguageFileFor(language);
        // QFile::copy does not overwrite, so a second start in the same language uses the file
        // already there.
        QFile::copy(QStringLiteral(LANGUAGE_DIR "/") + name, Path("MultiLanguage/" + name));
        Mod_LanguageTable::LoadStartupLanguage(language);
    }
    // Reads the file, not the setup in memory, so it tells what a save has written.
    QString Ini(const QString& section, const QString& key) {
        return SettingsFile::Read(Path("SystemSetup/QDXUSetup.INI"), section, key);
    }
};

// Building 2 gets two departments and three rooms, so that there is something to clear when the
// count falls to 1.
TEST_F(PanelInOutSet, LoweringTheBuildingCountSavesAndRebuilds) {
    InOutConfig three;
    inouttest::Configure(three);
    three.BuildingCount = 3;
    three.DeptCount[2] = 2;
    three.RoomCount[2][1] = 3;
    three.Building[3].Name = "East";
    ASSERT_TRUE(Mod_UserInOutiniFile::fnc_SaveInOutSetup(three));
    auto panel = Open();
    F_PanelInOutSet settings(panel.get());
    EXPECT_EQ(settings.windowTitle(), "User In/Out Setup");
    EXPECT_EQ(settings.CboBldgTotalBldg->currentText(), "3");
    // isVisibleTo, since the window itself is not shown and isVisible would be false for both
    // boxes.
    EXPECT_TRUE(settings.txtBldgName[3]->isVisibleTo(&settings));
    EXPECT_FALSE(settings.txtBldgName[4]->isVisibleTo(&settings));
    EXPECT_EQ(settings.CboBldgReader[0][1]->currentText(), "Gate-A");
    EXPECT_EQ(settings.CboBldgReader[1][1]->itemText(0), "All");

    settings.CboBldgTotalBldg->setCurrentIndex(1);
    settings.CboBldgReader[0][1]->setEditText("Typed-Gate");  // not in the list
    settings.cmdSave[1]->click();

    EXPECT_EQ(Ini("TOTALBLDG", "NUM"), "1");
    EXPECT_EQ(Ini("BLDG01", "INCONTROLLER"), "Typed-Gate");
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    // Lowering the building count also clears the counts under building 2, so no department or
    // room stays counted in a building that is gone.
    EXPECT_EQ(c.DeptCount[2], 0);
    EXPECT_EQ(c.RoomCount[2][1], 0);
    EXPECT_EQ(c.Building[3].Name, "East") << "names stay in memory";
    // The test does not rebuild the tree: the save has done it.
    EXPECT_EQ(Tree(*panel), QStringList({"A000000 AREA", "A001000 [Building] North",
                                         "A001050 [Department] Lab", "A001051 [Room] Clean"}));
    EXPECT_FALSE(settings.txtBldgName[2]->isVisibleTo(&settings));

    // Opened again, the places beyond the counts come back as defaults.
    auto again = Open();
    // Building 3 lies past the saved count of 1, so "East" does not come back and the default name
    // stands in. Building 1 is within the count and keeps its typed reader.
    F_PanelInOutSet reopened(again.get());
    EXPECT_EQ(reopened.txtBldgName[3]->text(), "BLDG-3");
    EXPECT_EQ(reopened.CboBldgReader[0][1]->currentText(), "Typed-Gate");
}

TEST_F(PanelInOutSet, DepartmentAndRoomTabsEditTheChosenPlace) {
    auto panel = Open();
    F_PanelInOutSet settings(panel.get());
    settings.SSTabSettings->setCurrentIndex(1);
    // Ten buildings can be chosen although the setup counts two, so a place can be edited before
    // it is counted in.
    EXPECT_EQ(settings.CboDeptSelectBldg->count(), 10);
    EXPECT_EQ(settings.CboDeptSelectBldg->currentText(), "North");
    EXPECT_EQ(settings.txtDeptName[1]->text(), "Lab");
    EXPECT_TRUE(settings.txtDeptName[1]->isVisibleTo(&settings));
    EXPECT_FALSE(settings.txtDeptName[2]->isVisibleTo(&settings));
    // Building 2 has no department: the ten rows are kept in memory, none reaches the file.
    settings.CboDeptSelectBldg->setCurrentIndex(1);
    // Qt keeps activated for a choice made by the user and does not emit it from setCurrentIndex,
    // so the test emits it itself.
    emit settings.CboDeptSelectBldg->activated(1);
    settings.txtDeptName[1]->setText("Annex");
    settings.CboDeptTotalRoom[1]->setCurrentIndex(2);
    settings.cmdSave[2]->click();
    EXPECT_EQ(Mod_UserInOutiniFile::InOut().Dept[2][1].Name, "Annex");
    EXPECT_EQ(Mod_UserInOutiniFile::InOut().RoomCount[2][1], 2);
    // The section has two digits for each level: building 02, department 01. It reads empty
    // because building 2 has a department count of 0, though memory holds "Annex".
    EXPECT_EQ(Ini("DEPT0201", "NAME"), "");

    settings.SSTabSettings->setCurrentIndex(2);
    EXPECT_EQ(settings.CboRoomSelectDept->currentText(), "Lab");
    EXPECT_EQ(settings.txtRoomName[1]->text(), "Clean");
    // Index 2 is the exit reader, saved as OUTCONTROLLER; ROOM010101 is building 1, department 1,
    // room 1.
    settings.CboRoomReader[2][1]->setEditText("Door-9");
    settings.cmdSave[3]->click();
    EXPECT_EQ(Ini("ROOM010101", "OUTCONTROLLER"), "Door-9");
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        settings.show();
        for (int tab = 0; tab < 3; ++tab) {
            settings.SSTabSettings->setCurrentIndex(tab);
            settings.grab().save(shots + QString("/panelinoutset_%1.png").arg(tab + 1));
        }
    }
}

// On every tab and in each language, a title's caption keeps a button's margin from its edge
// on both sides.
TEST_F(PanelInOutSet, TitlesKeepRoomBesideTheirCaptions) {
    auto panel = Open();
    for (const int language : {0, 1}) {
        StartInLanguage(language);
        // Made anew after the language is loaded, so that its captions are created in that
        // language.
        F_PanelInOutSet settings(panel.get());
        settings.show();
        for (int tab = 0; tab < 3; ++tab) {
            // Brought to the front before it is measured, so that the labels have the size they
            // are shown at.
            settings.SSTabSettings->setCurrentIndex(tab);
            int titles = 0;
            for (const QLabel* label :
                 settings.TabPanel[static_cast<size_t>(tab)]->findChildren<QLabel*>()) {
                if (label->frameShape() != QFrame::Panel) continue;
                SCOPED_TRACE(QStringLiteral("language %1, tab %2: %3")
                                 .arg(language)
                                 .arg(tab)
                                 .arg(label->text())
                                 .toStdString());
                ++titles;
                const int room = label->style()->pixelMetric(QStyle::PM_ButtonMargin);
                // Frame and margin count on both sides: with a frame of 1 and a margin of 4, a
                // caption 80 wide needs a label of at least 90.
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) +
                                              2 * (label->frameWidth() + room));
            }
            // Without this count the test would also pass on a tab where no framed label was
            // found.
            EXPECT_EQ(titles, 6) << "tab " << tab;
        }
    }
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, each tab in English and in Korean.
TEST_F(PanelInOutSet, ShotsInEachLanguage) {
    const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (shots.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    auto panel = Open();
    for (const int language : {0, 1}) {
        StartInLanguage(language);
        F_PanelInOutSet settings(panel.get());
        settings.show();
        for (int tab = 0; tab < 3; ++tab) {
            settings.SSTabSettings->setCurrentIndex(tab);
            // Tab and language are both in the name, as in panelinoutset_1_eng.png, so the six
            // shots do not overwrite one another.
            settings.grab().save(shots + QString("/panelinoutset_%1_%2.png")
                                             .arg(tab + 1)
                                             .arg(language == 0 ? "eng" : "kor"));
        }
    }
}

}  // namespace
