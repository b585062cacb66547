// The main window over two fake controllers: its controls' places, the state panel's
// connections, events from a polling pass in the lists, STOP and START.
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include "config/mod_pingtest.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "engine/polling_loop.h"
#include "mainscreen/f_panelstate.h"
#include "mainscreen/main_controls.h"
#include "mainscreen/status_cells.h"
#include "monitor/f_granted.h"
#include "shell/session.h"
#include "shell_fixture.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace {

using Answering = managertest::AnsweringEcho;
using Controller = managertest::FakeController;

// Runs the main window against two fake controllers that the fixture lists in the site's table. A
// test writes its settings first, then calls Start, takes the window from shell::MainScreen and
// acts through its buttons or cmd_proc_Click. Where events matter, it queues access records on a
// fake device, stops the window's event timer and runs two polling passes itself, so that the
// outcome can be checked right after RunPass returns.
class MainScreen : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The fake echoer goes in before Start, so pings made while connecting reach it. The call
        // returns the echoer it replaces, which TearDown puts back.
        previous = Mod_PingTest::SetIcmpEchoer(&echo);
        // The first arg fills %1 with Front's port, the second fills %2 with Back's. IDs and
        // addresses must match those given to front and back below.
        MakeDatabase({QString("INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, "
                              "Port, Password, Fire) VALUES (1, 'Front', '61', '127.0.0.61', "
                              "'%1', '0', '0'), (2, 'Back', '62', '127.0.0.62', '%2', '0', '0')")
                          .arg(front.port)
                          .arg(back.port)});
        MakeFolder(QStringLiteral("MultiLanguage"));
        WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    }
    void TearDown() override {
        ShellTest::TearDown();
        // echo dies with the fixture, so it must not stay installed. The base class is torn down
        // first, with the fake still in place.
        Mod_PingTest::SetIcmpEchoer(previous);
    }
    Answering echo;
    platform::IcmpEchoer* previous = nullptr;
    Controller front{61, "127.0.0.61"}, back{62, "127.0.0.62"};
};

TEST_F(MainScreen, ConnectsPollsAndStops) {
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=0\r\n");
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->LabelTotalController->text(), QStringLiteral("Total:2"));
    // START has not been clicked: with INTER=0 the window connects by itself while starting.
    EXPECT_EQ(front.terminal.Connections(), 1);
    EXPECT_EQ(site::Status()[1].ConnectionState, 0);
    EXPECT_EQ(site::Status()[2].ConnectionState, 0);
    EXPECT_FALSE(main->controls->cmdStart->isVisible());  // INTER position 10 is not "1"

    // A granted and a denied access at the front door come up in the access list.
    front.device.AddAccessRecord(managertest::AccessRecord(789004700, 12, 1));
    front.device.AddAccessRecord(managertest::AccessRecord(789004710, 13, 0));
    main->EventTimer_Tq7000.stop();
    main->Polling().PassWaitMs = -1;
    for (int pass = 0; pass < 2; ++pass) main->Polling().RunPass();  // the first sets the clocks
    QTreeWidget* access = main->controls->AccessList;
    ASSERT_EQ(access->topLevelItemCount(), 2);
    // The later record stands on top: number 13 in row 0, number 12 in row 1. Column 3 pads the
    // number to eight digits.
    EXPECT_EQ(access->topLevelItem(0)->text(1), QStringLiteral("Front"));
    EXPECT_EQ(access->topLevelItem(0)->text(3), QStringLiteral("00000013"));
    EXPECT_EQ(access->topLevelItem(1)->text(3), QStringLiteral("00000012"));
    EXPECT_NE(main->controls->picCom->colour(1), StatusCells::kNotPolled);

    // STOP greys every cell and disconnects; START connects again.
    main->controls->cmdStop->click();
    for (int k = 1; k <= 400; ++k)
        ASSERT_EQ(main->controls->picCom->colour(k), StatusCells::kNotPolled);
    EXPECT_EQ(switches::PollingEnabled(), 0);
    int32_t code = 0;
    // Asks the device control itself about controller 61, so the disconnect is proved below the
    // screen's colours.
    EXPECT_EQ(device::TRV9QPC1().Element(1)->GetLastError(61, code), device::False);
    main->controls->cmdStart->click();
    EXPECT_EQ(switches::PollingEnabled(), 1);
    // Connections adds up the connections made, so the one at startup and the one from START give
    // 2.
    EXPECT_EQ(front.terminal.Connections(), 2);
    EXPECT_EQ(back.terminal.Connections(), 2);
    main->cmd_proc_Click(1);
}

// A granted card reads the main screen's engine, so it closes with that screen.
TEST_F(MainScreen, GrantedCardBelongsToTheMainScreen) {
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[OTHERS]\r\nGrantedPopup=1\r\n");
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    ASSERT_NE(main, nullptr);
    front.device.AddAccessRecord(managertest::AccessRecord(789004700, 12, 1));
    main->EventTimer_Tq7000.stop();
    main->Polling().PassWaitMs = -1;
    for (int pass = 0; pass < 2; ++pass) main->Polling().RunPass();
    ASSERT_EQ(main->findChildren<F_Granted*>().size(), 1);
    // QPointer becomes null when its object is destroyed; a plain pointer would dangle and could
    // not be checked after the reset.
    const QPointer<F_Granted> card = main->findChildren<F_Granted*>().first();
    main->cmd_proc_Click(1);
    // The main screen goes away here and main dangles afterwards, so the click on it has to come
    // before.
    shell::ResetSession();
    EXPECT_TRUE(card.isNull());
}

TEST_F(MainScreen, StartAndStopStandAfterTheCellsWhenShown) {
    // The tenth character is the "1" that shows START and STOP and holds back the connection at
    // startup.
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=0000000001\r\n");
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    ASSERT_NE(main, nullptr);
    // Position 10: no connection at the first sizing; START and STOP at 17610 and 18585 twips.
    EXPECT_EQ(front.terminal.Connections(), 0);
    EXPECT_TRUE(main->controls->cmdStart->isVisible());
    // At 15 twips to the pixel the buttons stand at x = 1174 and x = 1239.
    EXPECT_EQ(main->controls->cmdStart->x(), 17610 / 15);
    EXPECT_EQ(main->controls->cmdStop->x(), 18585 / 15);
    EXPECT_TRUE(main->controls->picCom->isVisible());
    main->cmd_proc_Click(0);
    EXPECT_EQ(front.terminal.Connections(), 1);
    main->cmd_proc_Click(1);
}

// Not a check: with PORTORA_SCREENSHOT set (under xvfb-run), saves the main window with the
// state panel over it after a few events.
TEST_F(MainScreen, Screenshot) {
    const QString target = qEnvironmentVariable("PORTORA_SCREENSHOT");
    if (target.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOT not set";
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=0000000001\r\n");
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    main->cmd_proc_Click(0);
    main->EventTimer_Tq7000.stop();
    // Front gets numbers 11 to 16, with 13 and 16 denied (i = 2 and 5); Back gets 21 to 26, all
    // granted. The two time series overlap, so the list mixes both doors.
    for (uint32_t i = 0; i < 6; ++i) {
        front.device.AddAccessRecord(
            managertest::AccessRecord(789004700 + i * 7, 11 + i, i % 3 != 2 ? 1 : 0));
        back.device.AddAccessRecord(managertest::AccessRecord(789004703 + i * 5, 21 + i, 1));
    }
    main->Polling().PassWaitMs = -1;
    for (int pass = 0; pass < 2; ++pass) main->Polling().RunPass();
    main->cmdCMonitor_Click();
    QTest::qWait(500);
    // Grabbing window 0 takes the whole screen, so the panel lying over the main window is in the
    // picture too.
    const QPixmap shot = main->screen()->grabWindow(0);
    ASSERT_TRUE(shot.save(target, "PNG"));
    main->cmd_proc_Click(1);
}

}  // namespace
