// The alarm panel, headless: its list, buttons and sound options over a fake player, and the
// fire step end to end through the real device control and link to fake terminals.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

#include "config/mod_setup.h"
#include "config/settings_file.h"
#include "data/controller_hold.h"
#include "data/site_tables.h"
#include "monitor/f_panelalarm.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"

namespace {

using monitor::AlarmListModel;

// The refusal test scripts one of these codes on the fake terminal of controller 2 and the other
// on that of controller 3.
constexpr uint16_t kAcquire = 0x102, kDoorCommand = 0x11C;
constexpr int kFirstId = 90;

// Plays nothing: a started play stays open until the test ends it, so that the panel can be
// checked in the middle of one.
class FakePlayer : public AlarmPlayer {
  public:
    void Start(const QString&) override {
        ++starts;
        playing = true;
        // Runs before Start returns to the panel, which lets a test raise a second alarm while the
        // first is still being added.
        if (on_start) on_start();
    }
    void Close() override { ++closed; }
    // Playing is cleared before Ended is called, because the next play of the run may start in
    // there and set it again; the loop then ends that one too. The limit of 100 keeps a run
    // without end from hanging the test.
    void EndAll() {
        for (int i = 0; i < 100 && playing; ++i) {
            playing = false;
            Ended(true);
        }
    }
    int starts = 0, closed = 0;
    bool playing = false;
    std::function<void()> on_start;
};

// The panel works directly on two variables of this fixture, world.event and latched. Both are
// declared before the panel, so they outlive it, members being destroyed in reverse order.
class PanelAlarm : public ::testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakePlayer>();
        // Taken before the move: the panel owns the player from then on, and this pointer holds
        // good until the panel is reset.
        player = fake.get();
        panel = std::make_unique<F_PanelAlarm>(world.event, latched, std::move(fake));
        panel->show();
    }
    // Plays are ended first, while the panel that owns the player still exists. The links are
    // dropped before the fake terminals go, which are destroyed with the fixture after TearDown.
    void TearDown() override {
        player->EndAll();
        panel.reset();
        Mod_TQ7000::fnc_DisconnectAll();
    }
    // AlarmInsert takes no argument, so the alarm goes in through the shared record, emptied first
    // so that nothing of the last alarm is left in it.
    void Alarm(int controller, const QString& desc, const QString& time = "10:20:30") {
        EventRecord& e = world.event;
        e = EventRecord{};
        e.EventDate = QStringLiteral("2024-03-06");
        e.EventTime = time;
        e.ControllerIndex = controller;
        // The table is used from 1. An index of 0 or -1 leaves the place empty; without this check
        // -1 would become a huge size_t and read far outside the table.
        if (controller >= 1 && controller <= site::kMaxControllers)
            e.EventPlace = site::Controllers().ControllerName[static_cast<size_t>(controller)];
        e.EventName = QStringLiteral("Alarm");
        e.EventDesc = desc;
        panel->AlarmInsert();
    }
    QString Cell(int row, int column) {
        return panel->List().Row(row).texts[static_cast<size_t>(column)];
    }
    void Tick(int row) {
        panel->List().setData(panel->List().index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
    // Entry k - 1 of the list becomes the fire group of controller k: {"1", "1", "0", "1"} puts
    // controllers 1, 2 and 4 in group "1" and controller 3 in group "0". A failed ASSERT returns
    // from this helper, not from the test that called it.
    void StartControllers(const std::vector<QString>& fire) {
        ASSERT_TRUE(managertest::StartControllers(static_cast<int>(fire.size()), kFirstId, 0,
                                                  "Gate", fakes));
        for (size_t k = 1; k <= fire.size(); ++k) site::Controllers().Fire[k] = fire[k - 1];
    }
    std::vector<std::pair<int32_t, int32_t>> Doors(int k) {
        return fakes[static_cast<size_t>(k - 1)]->device.DoorCommands();
    }

    managertest::EngineWorld world;
    // -1 while the fire release is latched, 0 once the Delete button has opened it.
    int16_t latched = 0;
    FakePlayer* player = nullptr;
    std::unique_ptr<F_PanelAlarm> panel;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
};

TEST_F(PanelAlarm, NewAlarmsGoOnTopInRed) {
    world.AddController(2, "Gate-B");
    Alarm(2, "ALARM (INVASION)", "10:20:30");
    Alarm(2, "ALARM (COVER_OPEN)", "10:20:31");
    EXPECT_EQ(panel->windowTitle(), "Alarm");
    AlarmListModel& list = panel->List();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QString(20, ' '));
    EXPECT_TRUE(Cell(0, 1).endsWith(" 10:20:31"));
    EXPECT_EQ(Cell(0, 2), "2,Gate-B");
    EXPECT_EQ(Cell(0, 3), "Alarm");
    EXPECT_EQ(Cell(0, 4), "ALARM (COVER_OPEN)");
    EXPECT_EQ(Cell(1, 4), "ALARM (INVASION)");
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(list.data(list.index(0, c), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // A burst of alarms selects the newest once, when the event loop next runs.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel->ListViewAlarm->currentIndex().row() == 0; }, 5000));
    EXPECT_EQ(panel->ListViewAlarm->currentIndex().data(Qt::DisplayRole), QString(20, ' '));
    QStringList titles;
    for (int c = 0; c < 5; ++c)
        titles << list.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, QStringList({"Alarm", "Time", "Controller", "Event", "Description"}));
    EXPECT_EQ(Mod_AlarmSound::AlarmSoundPlaying(), "Y");
}

// The model is filled directly, with the insert number as text. The limit works out at 100000: two
// rows go and one comes, which leaves 99999, and the bottom row is then the third ever added, "2".
TEST_F(PanelAlarm, AFullListLosesItsTwoOldestRows) {
    AlarmListModel& list = panel->List();
    monitor::AlarmRow row;
    for (int i = 0; i < AlarmListModel::kMaxRows; ++i) {
        row.texts[4] = QString::number(i);
        list.InsertTop(row);
    }
    Alarm(0, "ALARM (BELL)");
    EXPECT_EQ(list.rowCount(), 99999);
    EXPECT_EQ(Cell(0, 4), "ALARM (BELL)");
    EXPECT_EQ(Cell(99998, 4), "2");  // rows 0 and 1, the oldest, are gone
}

TEST_F(PanelAlarm, AcknowledgeAndDeleteWorkOnTickedRows) {
    world.AddController(1, "Gate-A");
    for (int i = 0; i < 4; ++i) Alarm(1, QStringLiteral("ALARM (FKEY) %1").arg(i));
    // Set by hand, so that the Delete button can be seen to open the latch without a fire alarm.
    latched = -1;
    panel->cmdOK_Click();  // nothing ticked: nothing changes, the sound goes on
    EXPECT_EQ(player->closed, 0);
    EXPECT_EQ(Mod_AlarmSound::AlarmSoundPlaying(), "Y");

    Tick(1);
    Tick(2);
    panel->cmdOK_Click();
    AlarmListModel& list = panel->List();
    EXPECT_EQ(player->closed, 1);
    EXPECT_EQ(Mod_AlarmSound::AlarmSoundPlaying(), "N");
    const QColor expected[] = {Qt::red, Qt::blue, Qt::blue, Qt::red};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(list.data(list.index(r, 4), Qt::ForegroundRole).value<QColor>(), expected[r]);
        EXPECT_FALSE(list.Row(r).ticked);
    }

    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        panel->grab().save(shots + "/alarm_panel.png");

    panel->cmdDel_Click();  // nothing ticked: the latch still opens
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(latched, 0);
    // The outer two rows are still red: a row need not be acknowledged to be deleted. The former
    // rows 1 and 2 move up to 0 and 1.
    Tick(0);
    Tick(3);
    panel->cmdDel_Click();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(Cell(0, 4), "ALARM (FKEY) 2");
    EXPECT_EQ(Cell(1, 4), "ALARM (FKEY) 1");
}

// The caption flips on an empty list too. The alarms are added once it is back at "Select All", so
// the next click ticks both.
TEST_F(PanelAlarm, SelectAllFlipsItsCaption) {
    panel->cmdControllerListSelect_Click();
    EXPECT_EQ(panel->cmdControllerListSelect->text(), "Cancel All");
    panel->cmdControllerListSelect_Click();
    EXPECT_EQ(panel->cmdControllerListSelect->text(), "Select All");
    Alarm(0, "ALARM (BELL)");
    Alarm(0, "ALARM (BELL)");
    panel->cmdControllerListSelect_Click();
    EXPECT_TRUE(panel->List().Row(0).ticked && panel->List().Row(1).ticked);
    panel->cmdControllerListSelect_Click();
    EXPECT_FALSE(panel->List().Row(0).ticked || panel->List().Row(1).ticked);
}

// A false from close() means the close was refused: the panel hides and falls silent but lives on,
// so the second alarm joins the first in its list.
TEST_F(PanelAlarm, ClosingTheWindowHidesItAndKeepsTheList) {
    Alarm(0, "ALARM (BELL)");
    EXPECT_FALSE(panel->close());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Mod_AlarmSound::AlarmSoundPlaying(), "N");
    panel->show();
    Alarm(0, "ALARM (BELL)");
    EXPECT_EQ(panel->List().rowCount(), 2);
}

TEST_F(PanelAlarm, SoundOptionsAreSavedAndReadBack) {
    panel->chk_sound->click();  // on
    EXPECT_EQ(panel->chk_sound->text(), "Using sound");
    EXPECT_TRUE(InterOn(::Setup(), 3));
    panel->txt_gt_sound->setText("Sound/fire.wav");
    panel->txt_play_maxcount->setText("7");
    panel->cmd_iniwrite_Click();
    const QByteArray ini = world.File("SystemSetup/Setup.INI");
    EXPECT_TRUE(ini.contains("FILE=Sound/fire.wav")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("COUNT=7"));

    // Switch and count are both changed after the save, so what the read brings back can have come
    // from the file alone.
    panel->chk_sound->click();  // off in memory only
    EXPECT_EQ(panel->chk_sound->text(), "No sound");
    panel->txt_play_maxcount->setText("");
    panel->cmd_iniread_Click();
    EXPECT_TRUE(panel->chk_sound->isChecked());
    EXPECT_EQ(panel->txt_play_maxcount->text(), "7");
    EXPECT_EQ(panel->txt_gt_sound->text(), "Sound/fire.wav");
    panel->txt_play_maxcount->setText("");  // an emptied count keeps the one in force
    panel->cmd_iniwrite_Click();
    EXPECT_EQ(::Setup().AlarmSoundCount, 7);
}

// "0" is the settings' word for no sound file: the box shows none, and none saved is "0".
TEST_F(PanelAlarm, NoSoundFileShowsAnEmptyBox) {
    ::Setup().AlarmSoundFile = "0";
    panel->cmd_iniwrite_Click();
    panel->cmd_iniread_Click();
    EXPECT_EQ(panel->txt_gt_sound->text(), "");
    // This time the empty box is what gets saved, and it must come out as "0", not as an empty
    // text.
    panel->cmd_iniwrite_Click();
    EXPECT_EQ(::Setup().AlarmSoundFile, "0");
    EXPECT_TRUE(world.File("SystemSetup/Setup.INI").contains("FILE=0"));
}

// A valid pair is saved first as the state that must survive. Each bad count then comes with a new
// file name, so that a save which took the file before checking the count would show in the
// settings or the INI.
TEST_F(PanelAlarm, ASoundCountThatIsNoNumberIsRefusedAndNothingSaved) {
    panel->txt_gt_sound->setText("Sound/fire.wav");
    panel->txt_play_maxcount->setText("7");
    panel->cmd_iniwrite_Click();
    const QByteArray saved = world.File("SystemSetup/Setup.INI");
    for (const char* text : {"abc", "3x", "-1", "10000", "1.5"}) {
        SCOPED_TRACE(text);
        world.boxes.shown.clear();
        panel->txt_gt_sound->setText("Sound/other.wav");
        panel->txt_play_maxcount->setText(text);
        panel->cmd_iniwrite_Click();
        ASSERT_EQ(world.boxes.shown.size(), 1u);
        EXPECT_EQ(world.boxes.shown[0].text,
                  QStringLiteral("Invalid Item to set: Sound Count \"%1\" is not a whole number "
                                 "from 0 to 9999")
                      .arg(QLatin1String(text)));
        EXPECT_EQ(world.boxes.shown[0].title, "ERROR");
        EXPECT_EQ(world.File("SystemSetup/Setup.INI"), saved);
        EXPECT_EQ(::Setup().AlarmSoundCount, 7);
        EXPECT_EQ(::Setup().AlarmSoundFile, "Sound/fire.wav");
    }
}

// The second alarm overwrites the shared event record while AlarmInsert is still at work on the
// first. The first row must keep its own text and end up below the newer one.
TEST_F(PanelAlarm, AnAlarmDuringAnInsertWaitsItsTurn) {
    ASSERT_TRUE(QFile(world.folder.path() + "/alarm.wav").open(QIODevice::WriteOnly));
    ::Setup().AlarmSoundFile = "alarm.wav";
    SetInter(::Setup(), 3, true);
    world.AddController(1, "Gate-A");
    int nested = 0;
    player->on_start = [&] {
        // The play lets another alarm through while the first is still being added.
        if (nested++ == 0) Alarm(1, "ALARM (OPEN_OVER)", "10:20:31");
    };
    Alarm(1, "ALARM (FORCED_OPEN)", "10:20:30");
    ASSERT_EQ(panel->List().rowCount(), 2);
    EXPECT_EQ(Cell(0, 4), "ALARM (OPEN_OVER)");
    EXPECT_EQ(Cell(1, 4), "ALARM (FORCED_OPEN)");
    EXPECT_EQ(player->starts, 1);  // the second alarm restarted the count of the run
}

// A fire at 2 releases 1 and 4, which share its group, but neither 2 itself nor 3. The latch then
// holds back further releases until Delete opens it.
TEST_F(PanelAlarm, FireReleasesTheOtherDoorsOfItsGroupOnceUntilDelete) {
    StartControllers({"1", "1", "0", "1"});
    ASSERT_TRUE(QFile(world.folder.path() + "/alarm.wav").open(QIODevice::WriteOnly));
    ::Setup().AlarmSoundFile = "alarm.wav";
    ::Setup().AlarmSoundCount = 5;
    SetInter(::Setup(), 3, true);
    const std::pair<int32_t, int32_t> release{6, -1};
    using DoorList = std::vector<std::pair<int32_t, int32_t>>;

    Alarm(2, "ALARM (FIRE)");
    // Sent while the first of five plays still runs.
    EXPECT_TRUE(player->playing);
    EXPECT_EQ(player->starts, 1);
    EXPECT_EQ(Doors(1), DoorList{release});
    EXPECT_EQ(Doors(4), DoorList{release});
    EXPECT_TRUE(Doors(2).empty());
    EXPECT_TRUE(Doors(3).empty());
    EXPECT_EQ(latched, -1);

    Alarm(1, "ALARM (FIRE)");
    EXPECT_EQ(Doors(2).size(), 0u);
    EXPECT_EQ(Doors(1).size(), 1u);

    panel->cmdDel_Click();
    Alarm(3, "ALARM (FIRE)");  // group "0" is a group too, here of one
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(Doors(k).size(), k == 1 || k == 4 ? 1u : 0u) << k;
    panel->cmdDel_Click();
    // With the latch open again, this fire reaches 1 for the second time and 2 for the first; 4
    // still has the one command it got from the fire at 2.
    Alarm(4, "ALARM (FIRE)");
    EXPECT_EQ(Doors(1).size(), 2u);
    EXPECT_EQ(Doors(2), DoorList{release});
    EXPECT_EQ(Doors(4).size(), 1u);
    EXPECT_TRUE(world.ErrorLog().isEmpty());
}

TEST_F(PanelAlarm, FireStepNeedsAControllerOfTheTableAndLogsRefusals) {
    StartControllers({"A", "A", "A"});
    ::Setup().AlarmSoundFile = "none.wav";
    // The table holds controllers 1 to 3, so none of these is in it. The latch closes all the
    // same, and Delete opens it in each round so that a held latch cannot be why no door is
    // released.
    for (int index : {0, 4, -1}) {
        SCOPED_TRACE(index);
        panel->cmdDel_Click();
        Alarm(index, "ALARM (FIRE)");
        EXPECT_EQ(latched, -1);
        for (int k = 1; k <= 3; ++k) EXPECT_TRUE(Doors(k).empty());
    }
    Alarm(1, "ALARM (INVASION)");
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(Doors(k).empty());

    // fakes[1] is controller 2, which fails at the acquire and so gets no door command; fakes[2]
    // is controller 3, which gets as far as that command. Finding both in the log shows that the
    // first refusal does not end the round.
    fakes[1]->terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    fakes[2]->terminal.SetHandler(kDoorCommand, fake::Scripted(fake::Script{0, {}}));
    panel->cmdDel_Click();
    Alarm(1, "ALARM (FIRE)");
    EXPECT_TRUE(Doors(2).empty());
    const QString log = world.ErrorLog();
    EXPECT_TRUE(log.contains("controller 2 (Gate 2): not acquired")) << log.toStdString();
    EXPECT_TRUE(log.contains("controller 3 (Gate 3): door command refused")) << log.toStdString();
    EXPECT_TRUE(log.contains("F_PanelAlarm - AlarmInsert"));
}

// The release does not hang on the player: with switch 3 off it is not started, though the sound
// file exists, yet controller 2 has its command when the insert returns.
TEST_F(PanelAlarm, SoundOffStillReleasesAtOnce) {
    StartControllers({"1", "1"});
    ASSERT_TRUE(QFile(world.folder.path() + "/alarm.wav").open(QIODevice::WriteOnly));
    ::Setup().AlarmSoundFile = "alarm.wav";
    SetInter(::Setup(), 3, false);
    Alarm(1, "ALARM (FIRE)");
    EXPECT_EQ(player->starts, 0);
    EXPECT_EQ(Doors(2).size(), 1u);
}

}  // namespace
