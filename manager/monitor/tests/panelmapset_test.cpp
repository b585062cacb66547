// The map settings screen, headless: what Save stores in Setup.INI, checked against lines
// written out by hand.
#include <gtest/gtest.h>

#include <QStyle>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "config/mod_setup.h"
#include "monitor/f_panelmapset.h"
#include "testing/engine_world.h"

namespace {

// Each test starts from a fresh world with two controllers and a saved Setup.INI, drives the
// form's widgets, calls cmdOK_Click, and reads the result back from the file and from the shared
// ::Setup().
class PanelMapSet : public ::testing::Test {
  protected:
    void SetUp() override {
        world.AddController(1, "Gate-A");
        world.AddController(2, "Gate-B");
        site::Controllers().ControllerName[1] = "Gate-A";
        ASSERT_TRUE(Mod_Setup::SaveSetup());
        // Built last, once the controllers, the site table and Setup.INI are in place. A test that
        // renames a controller afterwards builds a new form.
        form = std::make_unique<F_PanelMapSet>();
    }
    QByteArray Ini() { return world.File("SystemSetup/Setup.INI"); }
    // Matches a whole line, with or without a trailing CR, so a missing last comma or an extra
    // field fails.
    bool HasLine(const char* line) {
        return Ini().split('\n').contains(QByteArray(line) + '\r') ||
               Ini().split('\n').contains(QByteArray(line));
    }

    // Declared before the form so that it is destroyed after it.
    managertest::EngineWorld world;
    std::unique_ptr<F_PanelMapSet> form;
};

TEST_F(PanelMapSet, SaveStoresTheMapAndWritesAllMaps) {
    EXPECT_EQ(form->pnl_no->text(), "01");
    // Entry 0 means no door and the two controllers follow, so here the index equals the
    // controller number.
    EXPECT_EQ(form->ComboControllerID[1]->count(), 3);
    EXPECT_EQ(form->ComboControllerID[1]->itemText(2), "Gate-B");
    form->HScroll1->setValue(3);
    EXPECT_EQ(form->pnl_no->text(), "03");
    form->CheckEnable->setChecked(true);
    form->txtMapName->setText("Lobby");
    form->ComboControllerID[12]->setCurrentIndex(2);
    form->cmdOK_Click();
    // Keys are map * 1000 + door, with door 0 for the map's own line: map 3, door 12 gives 3012. A
    // door line starts with the controller number and its name, then MapDoorX (330), and ends with
    // the map number.
    EXPECT_TRUE(HasLine("3000=1,Lobby,"));
    EXPECT_TRUE(HasLine("3012=2,Gate-B,330,0,3,"));
    EXPECT_TRUE(HasLine("3001=0,-----,330,0,3,"));
    // Maps above 10 are not raised; untouched maps keep their loaded defaults.
    EXPECT_TRUE(HasLine("25001=0,0,0,0,0,"));
    EXPECT_TRUE(HasLine("99020=0,0,0,0,0,"));
    EXPECT_TRUE(HasLine("99000=0,Map-99,"));
    // Save updates the setup in memory too, and the form shows the raised 330.
    EXPECT_EQ(::Setup().MapDoorX[3][12], 330);
    EXPECT_EQ(::Setup().MapDoorMap[3][12], 3);
    EXPECT_EQ(form->TextXPosition[12]->text(), "330");
    EXPECT_TRUE(form->cmdOK->isEnabled());

    form->HScroll1->setValue(25);
    form->ComboControllerID[1]->setCurrentIndex(1);
    form->cmdOK_Click();
    // On map 25 the position stays 0, where map 3 got 330, but the map number is still filled in.
    EXPECT_TRUE(HasLine("25001=1,Gate-A,0,0,25,"));
    EXPECT_TRUE(world.boxes.shown.empty());
}

TEST_F(PanelMapSet, AnEnabledMapWithoutANameIsRefused) {
    form->HScroll1->setValue(3);
    // The whole file is kept, so a refused save must leave every byte as it was.
    const QByteArray before = Ini();
    form->CheckEnable->setChecked(true);
    form->txtMapName->setText("");
    form->cmdOK_Click();
    // Asserted, because the next lines index the first box.
    ASSERT_EQ(world.boxes.shown.size(), 1u);
    EXPECT_EQ(world.boxes.shown[0].text, "Map Name is Blank");
    EXPECT_EQ(world.boxes.shown[0].title, "ERROR");
    EXPECT_EQ(Ini(), before);
    EXPECT_EQ(::Setup().MapEnabled[3], 0);
    EXPECT_TRUE(form->cmdOK->isEnabled());

    form->CheckEnable->setChecked(false);  // not offered: a blank name is fine
    form->cmdOK_Click();
    EXPECT_TRUE(HasLine("3000=0,,"));
    // Still the one box from the refused save; the second save added none.
    EXPECT_EQ(world.boxes.shown.size(), 1u);
}

TEST_F(PanelMapSet, NamesCannotCarryTheFieldSeparator) {
    form->txtMapName->setText("");
    // Typed as key events, since setText would bypass a validator or input filter on the field. A
    // stored comma would shift the fields after it.
    QTest::keyClicks(form->txtMapName, "Hall,East");
    EXPECT_EQ(form->txtMapName->text(), "HallEast");
    // This name comes from the table, not the keyboard, so its comma has to be dropped on another
    // path.
    site::Controllers().ControllerName[2] = "Gate,B";
    form = std::make_unique<F_PanelMapSet>();
    form->ComboControllerID[1]->setCurrentIndex(2);
    form->cmdOK_Click();
    EXPECT_TRUE(HasLine("1001=2,GateB,330,0,1,"));
}

TEST_F(PanelMapSet, ScrollingDropsUnsavedEditsAndSearchFillsThePicture) {
    QStringList asked;
    QString answer = "/maps/first.jpg";
    // Stands in for the file dialog. It captures by reference, so clearing the answer later makes
    // the next call return an empty path, as a cancel does.
    form->PictureDialog = [&](QWidget*, const QString& folder, const QString& filter) {
        asked << folder << filter;
        return answer;
    };
    form->HScroll1->setValue(3);
    form->cmdMapSearch_Click();
    EXPECT_EQ(form->txtMapFile->text(), "/maps/first.jpg");
    EXPECT_EQ(asked[0], world.folder.path() + "/MapScreen");
    EXPECT_EQ(asked[1], "Pictures (*.jpg *.bmp *.gif *.wmf *.emf)");
    form->txtMapName->setText("Edited");
    form->HScroll1->setValue(4);
    answer.clear();  // cancelled
    form->cmdMapSearch_Click();
    EXPECT_EQ(form->txtMapFile->text(), "None");
    // Coming back reloads map 3 from the setup, so both the typed name and the chosen picture are
    // gone.
    form->HScroll1->setValue(3);
    EXPECT_EQ(form->txtMapName->text(), "Map-03");
    EXPECT_EQ(form->txtMapFile->text(), "None");
}

// A title's caption keeps a button's margin from the raised edge on both sides.
TEST_F(PanelMapSet, TitlesKeepRoomBesideTheirCaptions) {
    form->show();
    // Lets the events of showing the window run before widths are measured.
    QTest::qWait(50);
    int titles = 0;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->frameShape() != QFrame::Panel || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->text().toStdString());
        ++titles;
        const int room = label->style()->pixelMetric(QStyle::PM_ButtonMargin);
        // The frame and margin count twice, once per side: a 60-pixel caption with frame 1 and
        // margin 4 needs 70.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) +
                                      2 * (label->frameWidth() + room));
    }
    // Keeps the test from passing because the loop matched no labels.
    EXPECT_GE(titles, 8);
}

TEST_F(PanelMapSet, AControllerNoLongerInTheTableShowsNoDoor) {
    ::Setup().MapDoorController[1][5] = 7;
    // Controller 7 is not among the two in the table, so reloading falls back to entry 0.
    form->ReSetting();
    EXPECT_EQ(form->ComboControllerID[5]->currentIndex(), 0);
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        form->ComboControllerID[1]->setCurrentIndex(1);
        form->ComboControllerID[2]->setCurrentIndex(2);
        form->CheckEnable->setChecked(true);
        form->txtMapName->setText("Lobby");
        form->show();
        form->grab().save(shots + "/map_settings.png");
    }
}

}  // namespace
