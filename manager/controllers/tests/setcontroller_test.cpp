// The controller service screen, headless, against fake terminals on 127.0.0.x reached through
// the real device control, with a scripted ping.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/mod_setup.h"
#include "config/setup_config.h"
#include "controllers/f_setcontroller.h"
#include "controllers/service_lock.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "testing/fake_controllers.h"
#include "testing/fake_media.h"
#include "testing/program_folder_test.h"

namespace {

// Command codes as the terminals receive them: Sent counts a code, SetHandler replaces the answer
// to it.
constexpr uint16_t kRelease = 0x101, kAcquire = 0x102, kClearAll = 0x113, kDoorCommand = 0x11C,
                   kRestart = 0x510;
constexpr int kFirstId = 30;

// Answers a command with 0 and no data, which the tests use as the terminal's refusal.
fake::Handler Refused() {
    return fake::Scripted(fake::Script{0, {}});
}

// Connects the form to fake terminals that record the commands they get, so a test can check both
// what the screen shows and what reached a controller. The tests that open the form call Start
// first, so that the controllers are there for it to list.
class ControllerSetup : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SystemSetup");
        ::Setup().ISCommTypeTcpIp = 1;
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
    }
    void TearDown() override {
        // The form goes before the connections, and both before fakes, which dies with the
        // fixture. The echoer is put back because echo is a member as well.
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }
    // Controllers 1..n: "Door k", machine 30 + k on 127.0.0.(30 + k).
    void Start(int n) { ASSERT_TRUE(managertest::StartControllers(n, kFirstId, 0, "Door", fakes)); }
    managertest::FakeController& At(int k) { return *fakes[static_cast<size_t>(k - 1)]; }
    // The IPv4 address as a number, the key of echo.silent: k = 3 gives 0x7F000000 + 33, which is
    // 127.0.0.33.
    static uint32_t Address(int k) { return 0x7F000000u + static_cast<uint32_t>(kFirstId + k); }

    F_SetController& Open() {
        form = std::make_unique<F_SetController>();
        return *form;
    }
    void Tick(std::initializer_list<int> rows) {
        for (int r : rows) form->ListController->topLevelItem(r - 1)->setCheckState(0, Qt::Checked);
    }
    bool Ticked(int row) const {
        return form->ListController->topLevelItem(row - 1)->checkState(0) == Qt::Checked;
    }
    QString Result(int row) const {
        return form->ListController->topLevelItem(row - 1)->text(F_SetController::LVresult);
    }
    // Works while Setup.INI has no service values of its own, so that the defaults are in force.
    // The last line confirms the unlocking but leaves just this helper when it fails.
    void Unlock() {
        form->txtID->setText(ServiceLock::kDefaultId);
        form->txtPassword->setText(ServiceLock::kDefaultPassword);
        form->cmdOK->click();
        ASSERT_TRUE(form->cmdMemClear->isEnabled());
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    std::unique_ptr<F_SetController> form;
};

TEST_F(ControllerSetup, OpensLockedWithOneRowPerController) {
    Start(3);
    F_SetController& f = Open();
    EXPECT_EQ(f.windowTitle(), "Controller Setup");
    ASSERT_EQ(f.ListController->topLevelItemCount(), 3);
    EXPECT_EQ(f.ListController->topLevelItem(2)->text(0), "003");
    EXPECT_EQ(f.ListController->topLevelItem(2)->text(1), "33");
    EXPECT_EQ(f.ListController->topLevelItem(2)->text(2), "Door 3");
    EXPECT_EQ(f.ListController->headerItem()->text(3), "Result");
    EXPECT_EQ(f.cmdAP->text(), "Select Firmware File");
    // These wait for the service lock, and cmdStart also for the choice of a file; restart and
    // fire clear work without unlocking.
    for (QWidget* w : {static_cast<QWidget*>(f.cmdAP), static_cast<QWidget*>(f.cmdStart),
                       static_cast<QWidget*>(f.cmdMemClear), static_cast<QWidget*>(f.cmdEventClear),
                       static_cast<QWidget*>(f.Text2)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : {f.cmRestart, f.cmdFireClear, f.cmdExit, f.cmdOK})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // A double-click on the frame inverts every tick.
    Tick({2});
    QTest::mouseDClick(f.Frame2, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(Ticked(1));
    EXPECT_FALSE(Ticked(2));
    EXPECT_TRUE(Ticked(3));
}

// One controller for each outcome: 1 restarts, 2 refuses the restart, 3 does not answer the ping
// and 4 is not ticked. The errors at 2 and 3 do not stop the run, and a tick goes away with
// success alone.
TEST_F(ControllerSetup, RestartWritesEachOutcome) {
    Start(4);
    At(2).terminal.SetHandler(kRestart, Refused());
    echo.silent.insert(Address(3));
    F_SetController& f = Open();
    Tick({1, 2, 3});
    f.cmRestart->click();

    struct Row {
        const char* result;
        bool ticked, acquired, asked;  // asked: the restart reached the terminal
    };
    const Row want[] = {{"Restart ok", false, true, true},  // stays taken: it restarts
                        {"Restart err", true, false, true},
                        {"ping err", true, false, false},
                        {"", false, false, false}};  // not ticked
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const Row& w = want[k - 1];
        EXPECT_EQ(Result(k), w.result);
        EXPECT_EQ(Ticked(k), w.ticked);
        EXPECT_EQ(!At(k).device.Enabled(), w.acquired);
        EXPECT_EQ(At(k).Sent(kRestart) > 0, w.asked);
    }
    // After the refused restart the controller is given back once; the one that failed its ping
    // was not even taken.
    EXPECT_EQ(At(2).Sent(kRelease), 1u);
    EXPECT_EQ(At(3).Sent(kAcquire), 0u);
    // The bar counts all rows, ticked or not.
    EXPECT_EQ(f.ProgressBar1->maximum(), 4);
    EXPECT_EQ(f.ProgressBar1->value(), 4);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ControllerSetup, SerialControllersAreNotPinged) {
    Start(2);
    ::Setup().ISCommTypeTcpIp = 0;
    // A ping would fail now and give "ping err", so both the count and the results would show one.
    echo.answers = false;
    F_SetController& f = Open();
    Tick({1, 2});
    f.cmRestart->click();
    EXPECT_EQ(echo.pings, 0);
    EXPECT_EQ(Result(1), "Restart ok");
    EXPECT_EQ(Result(2), "Restart ok");
}

// A controller that refuses to be taken ends the run, unlike a failed ping or restart. The bar
// stays at 1, the one row finished before it, and controller 5 keeps its tick and gets no command.
TEST_F(ControllerSetup, RestartStopsAtAControllerThatCannotBeTaken) {
    Start(5);
    At(2).terminal.SetHandler(kAcquire, Refused());
    F_SetController& f = Open();
    const std::vector<uint16_t> before = At(5).Commands();
    Tick({2, 5});
    f.cmRestart->click();
    EXPECT_TRUE(Result(2).startsWith("enable err (")) << Result(2).toStdString();
    EXPECT_TRUE(Result(2).endsWith(")"));
    EXPECT_NE(Result(2), "enable err ()");
    EXPECT_EQ(Result(5), "");
    EXPECT_TRUE(Ticked(5));
    EXPECT_EQ(At(5).Commands(), before);
    EXPECT_EQ(At(2).Sent(kRestart), 0u);
    EXPECT_EQ(f.ProgressBar1->value(), 1);
    EXPECT_TRUE(boxes.shown.empty());
}

// Without ticks, the three buttons run the bar to its end and send nothing. Fire clear does not
// look at the ticks: with none set it sends one door command to each controller and gives it back
// afterwards.
TEST_F(ControllerSetup, NothingTickedTouchesNoControllerButFireClearReachesAll) {
    Start(3);
    F_SetController& f = Open();
    Unlock();
    std::vector<std::vector<uint16_t>> before;
    // Taken after Open and Unlock, so that commands sent by then do not count against the buttons.
    for (int k = 1; k <= 3; ++k) before.push_back(At(k).Commands());
    for (QPushButton* b : {f.cmRestart, f.cmdMemClear, f.cmdEventClear}) {
        SCOPED_TRACE(b->objectName().toStdString());
        b->click();
        EXPECT_EQ(f.ProgressBar1->value(), 3);
        EXPECT_EQ(f.ProgressBar1->maximum(), 3);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(At(k).Commands(), before[k - 1]) << k;
    EXPECT_TRUE(boxes.shown.empty());

    f.cmdFireClear->click();
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(At(k).device.DoorCommands(), (std::vector<std::pair<int32_t, int32_t>>{{6, 0}}));
        EXPECT_TRUE(At(k).device.Enabled());
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "All Fire Clear Complete");
    EXPECT_EQ(boxes.shown[0].title, "Complete");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Information);
}

// Fire clear goes on past a controller it cannot take, unlike the restart run. Controller 2 fails
// when it is taken and controller 3 at the door command, and one box at the end lists both by row
// number and name; 3 must still be given back.
TEST_F(ControllerSetup, FireClearNamesTheControllersItDidNotClear) {
    Start(3);
    At(2).terminal.SetHandler(kAcquire, Refused());
    At(3).terminal.SetHandler(kDoorCommand, Refused());
    F_SetController& f = Open();
    f.cmdFireClear->click();
    EXPECT_EQ(At(1).device.DoorCommands().size(), 1u);
    EXPECT_TRUE(At(2).device.DoorCommands().empty());
    EXPECT_EQ(At(3).Sent(kRelease), 1u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const QStringList lines = boxes.shown[0].text.split('\n');
    ASSERT_EQ(lines.size(), 3) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(lines[0], "All Fire Clear: not cleared");
    EXPECT_TRUE(lines[1].startsWith("002 Door 2: enable err (")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "003 Door 3: Can 't send data to device");
    EXPECT_EQ(boxes.shown[0].title, "Error");
}

// Controllers 1 and 2 hold the same data, so that the unticked 2 serves as the comparison. Both
// buttons empty the two logs of controller 1, but just the memory clear removes its user and sends
// kClearAll.
TEST_F(ControllerSetup, MemoryClearEmptiesUsersAndLogsEventClearOnlyLogs) {
    struct Case {
        const char* name;
        bool memory;
        size_t users;
    };
    for (const Case c : {Case{"memory", true, 0}, Case{"events", false, 1}}) {
        SCOPED_TRACE(c.name);
        fakes.clear();
        Start(3);
        for (int k : {1, 2}) {
            At(k).device.PutUser(5, fake::Bytes(fake::kEnrollRecordSize, 0));
            At(k).device.AddAccessRecord(managertest::AccessRecord(100, 5, 1));
            At(k).device.AddSuperRecord(fake::Bytes(12, 1));
        }
        At(3).terminal.SetHandler(kAcquire, Refused());
        boxes.shown.clear();
        F_SetController& f = Open();
        Unlock();
        Tick({1, 3});
        (c.memory ? f.cmdMemClear : f.cmdEventClear)->click();
        EXPECT_EQ(At(1).device.UserCount(), c.users);
        EXPECT_EQ(At(1).device.UnreadAccess(), 0u);
        EXPECT_EQ(At(1).device.UnreadSuper(), 0u);
        EXPECT_TRUE(At(1).device.Enabled());
        EXPECT_EQ(At(2).device.UnreadAccess(), 1u);  // not ticked
        EXPECT_EQ(At(2).device.UserCount(), 1u);
        EXPECT_EQ(At(1).Sent(kClearAll), c.memory ? 1u : 0u);
        // The controller that could not be taken says so.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(
            QStringLiteral("Door 3 (ID %1): ").arg(site::Controllers().ID[3])))
            << boxes.shown[0].text.toStdString();
        EXPECT_NE(boxes.shown[0].text, "OK");
        EXPECT_EQ(f.ProgressBar1->value(), 3);
        // The next round clears fakes, so the form and its connections must be gone by then.
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
    }
}

// Runs each stored pair through the real file. Plain values open the lock even before they are
// hashed, and once a pair is stored the defaults no longer do.
TEST_F(ControllerSetup, TheServiceLock) {
    struct Case {
        const char* name;
        QString storedId, storedPassword;  // empty: absent
        bool hashAtStart;
        QString id, password;
        bool opens;
    };
    const Case cases[] = {
        {"defaults", "", "", false, "ctrlid", "ctrlpw", true},
        {"wrong case", "", "", false, "CTRLID", "ctrlpw", false},
        {"right ID, wrong password", "", "", false, "ctrlid", "ctrlpx", false},
        {"hashed values", "svc-A", "Pw 9", true, "svc-A", "Pw 9", true},
        {"hashed values, default typed", "svc-A", "Pw 9", true, "ctrlid", "ctrlpw", false},
        {"plain values before the next start", "svc-A", "Pw 9", false, "svc-A", "Pw 9", true},
    };
    Start(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the last round stored, so that an empty storedId really means absent values
        // and the defaults.
        QFile::remove(Mod_Setup::SetupFilePath());
        if (!c.storedId.isEmpty()) {
            ASSERT_TRUE(Mod_Setup::WriteIniSetup("SERVICE", "ID", c.storedId));
            ASSERT_TRUE(Mod_Setup::WriteIniSetup("SERVICE", "PASSWORD", c.storedPassword));
        }
        // Stands for the program's start, after which the file must hold no trace of the plain
        // values; $argon2id$ is the prefix of libsodium's password hash strings.
        if (c.hashAtStart) {
            ASSERT_TRUE(ServiceLock::HashPlainValues());
            const QByteArray file = ReadFile("SystemSetup/Setup.INI");
            EXPECT_FALSE(file.contains(c.storedId.toUtf8())) << file.toStdString();
            EXPECT_FALSE(file.contains(c.storedPassword.toUtf8())) << file.toStdString();
            EXPECT_TRUE(Mod_Setup::ReadIniSetup("SERVICE", "ID").startsWith("$argon2id$"));
            EXPECT_TRUE(Mod_Setup::ReadIniSetup("SERVICE", "PASSWORD").startsWith("$argon2id$"));
        }
        boxes.shown.clear();
        F_SetController& f = Open();
        f.txtID->setText(c.id);
        f.txtPassword->setText(c.password);
        f.cmdOK->click();
        EXPECT_EQ(f.cmdAP->isEnabled(), c.opens);
        EXPECT_EQ(f.cmdMemClear->isEnabled(), c.opens);
        EXPECT_EQ(f.cmdEventClear->isEnabled(), c.opens);
        EXPECT_FALSE(f.cmdStart->isEnabled());
        EXPECT_EQ(f.txtID->isEnabled(), !c.opens);
        EXPECT_FALSE(f.cmdOK->isEnabled());  // unlocked, or waiting after a refusal
        if (c.opens) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Wrong ID or Password. Please see the manual");
        EXPECT_EQ(boxes.shown[0].title, "ERROR");
        EXPECT_EQ(f.txtID->text(), c.id);  // kept for another try
        EXPECT_EQ(f.LockRetryTimer.interval(), F_SetController::kLockRetryMs);
        EXPECT_EQ(F_SetController::kLockRetryMs, 2000);
        f.cmdOK->click();  // a click while it waits counts for nothing
        EXPECT_EQ(boxes.shown.size(), 1u);
        // Shortens the wait from 2 seconds to 1 millisecond; start() sets the running timer off
        // afresh with the new interval.
        f.LockRetryTimer.setInterval(1);
        f.LockRetryTimer.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.cmdOK->isEnabled(); }, 5000));
    }
}

TEST_F(ControllerSetup, APlainValueIsHashedAtTheNextStart) {
    ASSERT_TRUE(Mod_Setup::WriteIniSetup("SERVICE", "ID", "installer"));
    const QString hashed = [] {
        EXPECT_TRUE(ServiceLock::HashPlainValues());
        return Mod_Setup::ReadIniSetup("SERVICE", "ID");
    }();
    EXPECT_TRUE(hashed.startsWith("$argon2id$"));
    EXPECT_FALSE(ReadFile("SystemSetup/Setup.INI").contains("installer"));
    EXPECT_TRUE(Mod_Setup::ReadIniSetup("SERVICE", "PASSWORD").isEmpty());  // absent stays so
    // A hash is not hashed again.
    EXPECT_TRUE(ServiceLock::HashPlainValues());
    // An argon2id hash contains a random salt, so hashing again would give another string;
    // equality shows that the value was left alone.
    EXPECT_EQ(Mod_Setup::ReadIniSetup("SERVICE", "ID"), hashed);
    // The two keys fall back separately: the ID is now the stored one, the password still the
    // default.
    EXPECT_TRUE(ServiceLock::Matches("installer", "ctrlpw"));
    EXPECT_FALSE(ServiceLock::Matches("ctrlid", "ctrlpw"));
}

// Choosing a file enables Start and disables the select button. An empty path also enables Start,
// but leaves the select button usable.
TEST_F(ControllerSetup, ChoosingTheFirmwareFile) {
    struct Case {
        const char* name;
        QString chosen;
        bool selectEnabled;
    };
    Start(1);
    for (const Case& c : {Case{"a file", "/tmp/fw.bin", false}, Case{"an empty path", "", true}}) {
        SCOPED_TRACE(c.name);
        F_SetController& f = Open();
        Unlock();
        QString folder;
        // Replaces the file dialog, which would wait for a user, and notes the folder it was to
        // open in.
        f.ChooseFirmwareFile = [&](QWidget*, const QString& where) {
            folder = where;
            return c.chosen;
        };
        f.cmdAP->click();
        EXPECT_EQ(folder, Path("Firmware"));
        EXPECT_EQ(f.Text2->text(), c.chosen);
        EXPECT_EQ(f.FirmwareFile(), c.chosen);
        EXPECT_EQ(f.cmdAP->isEnabled(), c.selectEnabled);
        EXPECT_TRUE(f.cmdStart->isEnabled());
    }
}

TEST_F(ControllerSetup, EveryButtonShowsItsWholeCaption) {
    Start(1);
    F_SetController& f = Open();
    f.show();
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->text().toStdString());
        // Asks for 8 pixels beyond the text, a fixed figure; the next test takes the margins from
        // the style instead.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8);
    }
}

// Every button shows its whole caption with the style's margins on both sides.
TEST_F(ControllerSetup, EveryButtonCaptionFitsItsButton) {
    Start(2);
    F_SetController& f = Open();
    f.show();
    QTest::qWait(50);
    for (QPushButton* b : f.findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        // With a button margin of 4 and a frame of 2, a caption 80 pixels wide needs a button of
        // at least 80 + 2 * 6 = 92.
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 2 * margin)
            << b->text().toStdString();
    }
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the form after a restart run, saved
// there as a PNG file.
TEST_F(ControllerSetup, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    Start(4);
    At(2).terminal.SetHandler(kRestart, Refused());
    echo.silent.insert(Address(3));
    F_SetController& f = Open();
    Tick({1, 2, 3});
    f.cmRestart->click();
    // Shown after the run, so that the picture has a restarted, a refused, a silent and an
    // unticked row.
    f.show();
    QTest::qWait(200);
    ASSERT_TRUE(f.grab().save(folder + "/setcontroller.png"));
}

// A firmware image for a terminal of type 0x65010003: the sector header naming type 0x6501,
// then the image bytes.
QByteArray FirmwareImage(int size, uint8_t type_low = 0x01) {
    // size must be at least 16, since the header overwrites the first 16 bytes.
    QByteArray image(size, '\x33');
    // The type stands in the last two bytes, low byte first: 0x01, 0x65 for 0x6501, and with
    // type_low = 0x02 it becomes 0x6502.
    const uint8_t header[16] = {0x57, 0x42, 0x5A, 0xA5, 0, 0, 0,        0,
                                0,    0,    0,    0,    0, 0, type_low, 0x65};
    for (int i = 0; i < 16; ++i) image[i] = static_cast<char>(header[i]);
    return image;
}

// Upgrades go to the ticked controllers without taking them first. The ticks outlast a successful
// run, unlike with a restart, which is why the second run with the wrong image shows two boxes,
// for 1 and 3.
TEST_F(ControllerSetup, StartUpgradesTheTickedControllersWithoutTakingThem) {
    Start(3);
    std::vector<std::unique_ptr<fake::FakeMedia>> media;
    for (int k = 1; k <= 3; ++k) {
        // The upper half of the second value, 0x6501, is the type that good.bin names and
        // other.bin does not.
        At(k).device.SetInfo(100, 0x65010003);
        media.push_back(std::make_unique<fake::FakeMedia>(At(k).terminal, At(k).device));
        // 2500 bytes are no multiple of 1000, so a last, shorter piece of 500 has to arrive as
        // well.
        media.back()->SetPieceSize(1000);
    }
    MakeFolder("Firmware");
    WriteFile("Firmware/good.bin", FirmwareImage(2500));
    WriteFile("Firmware/other.bin", FirmwareImage(2500, 0x02));  // another terminal's image
    F_SetController& f = Open();
    Unlock();
    QString chosen;
    f.ChooseFirmwareFile = [&](QWidget*, const QString&) { return chosen; };

    // Nothing chosen: Start does nothing.
    f.cmdStart->click();
    chosen = Path("Firmware/good.bin");
    f.cmdAP->click();
    Tick({1, 3});
    f.cmdStart->click();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(media[0]->FirmwareLength(), 2500u);
    EXPECT_EQ(media[1]->FirmwareLength(), 0u);  // not ticked
    EXPECT_EQ(media[2]->FirmwareLength(), 2500u);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(At(k).Sent(kAcquire), 0u) << k;
    EXPECT_EQ(f.ProgressBar1->value(), 3);
    EXPECT_TRUE(f.cmdStart->isEnabled());
    EXPECT_TRUE(f.cmdAP->isEnabled());

    // A refusal names the device's reason, one box per controller, and the run goes on.
    chosen = Path("Firmware/other.bin");
    // The finished run has enabled the select button again, so a second file can be chosen.
    f.cmdAP->click();
    f.cmdStart->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.text, "Can't operate the device properly (or none data)");
        EXPECT_EQ(box.title, "Error");
    }
    EXPECT_EQ(f.ProgressBar1->value(), 3);
}

// The file is checked before a controller is addressed: the box names the path, and the ticked
// terminal gets neither a command nor any image bytes. A folder counts as unreadable, since it
// exists but cannot be read as a file.
TEST_F(ControllerSetup, StartRefusesAnEmptyOrUnreadableFileFirst) {
    struct Case {
        const char* name;
        const char* file;
    };
    Start(1);
    fake::FakeMedia media(At(1).terminal, At(1).device);
    At(1).device.SetInfo(100, 0x65010003);
    MakeFolder("Firmware");
    WriteFile("Firmware/empty.bin", {});
    for (const Case& c : {Case{"empty", "Firmware/empty.bin"}, Case{"missing", "Firmware/gone.bin"},
                          Case{"a folder", "Firmware"}}) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        F_SetController& f = Open();
        Unlock();
        const std::vector<uint16_t> before = At(1).Commands();
        f.ChooseFirmwareFile = [&](QWidget*, const QString&) { return Path(c.file); };
        f.cmdAP->click();
        Tick({1});
        f.cmdStart->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  "The firmware file is empty or cannot be read:\n" + Path(c.file));
        EXPECT_EQ(At(1).Commands(), before);
        EXPECT_EQ(media.FirmwareLength(), 0u);
    }
}

}  // namespace
