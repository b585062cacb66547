// The client monitoring window: each slot's state and last message as clients come and go.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>

#include "monitor/f_panelserver.h"
#include "testing/program_folder_test.h"

namespace {

class PanelServer : public managertest::ProgramFolderTest {};

// Follows slot 1 through a connection, a request, a disconnect and a second client, then closes
// the window.
TEST_F(PanelServer, ShowsEachSlotAndHidesOnClose) {
    // The folder exists but holds no history file, which leads to the "File not Present" message
    // below.
    MakeFolder("History");
    monitor::ClientServerOptions options = F_PanelServer::OptionsFromSetup();
    EXPECT_EQ(options.port, 5006);
    EXPECT_EQ(options.allow, "127.0.0.0/8");
    // Port 0 lets the system pick a free port, so the real number is read from Server().Port()
    // from here on.
    options.port = 0;
    options.bind = "127.0.0.1";
    F_PanelServer form(nullptr, options);
    EXPECT_EQ(form.windowTitle(), "Client Monitoring");
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(form.txtIp[i]->text(), "Closed") << i;
    // Waiting this way keeps the event loop running, which the server and the sockets need to make
    // progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Server().Listening(); }, 20000));
    EXPECT_EQ(form.LabelPort->text(), "Port = " + QString::number(form.Server().Port()));
    EXPECT_TRUE(form.LabelInfo->text().contains(
        " 4. User In/Out Setup File : App - SystemSetup\\QDXUSetup.INI"));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, form.Server().Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.txtIp[1]->text() == "Connected"; }, 20000));
    // The last four bytes carry the date: 0x14 0x18 is 20 24, then 3 and 7, giving
    // H2024-03-07.TXT.
    client.write(QByteArray("\x05\x14\x18\x03\x07", 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.txtMSG[1]->text().isEmpty(); }, 20000));
    EXPECT_EQ(form.txtMSG[1]->text(), "File not Present : " + Path("History/H2024-03-07.TXT"));
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        form.show();
        form.grab().save(shots + "/panelserver.png");
    }
    client.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.txtIp[1]->text() == "Closed"; }, 20000));
    EXPECT_EQ(form.txtMSG[1]->text(), "File not Present : " + Path("History/H2024-03-07.TXT"))
        << "the message stays";
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, form.Server().Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.txtIp[1]->text() == "Connected"; }, 20000));
    // The old message outlives the disconnect and is cleared by the time the reused slot shows the
    // next client as connected.
    EXPECT_EQ(form.txtMSG[1]->text(), "") << "not the previous client's message";
    next.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.txtIp[1]->text() == "Closed"; }, 20000));

    form.show();
    // Closing only hides the window; the form object lives on, and its server keeps listening.
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Server().Listening()) << "hidden, still serving";
}

}  // namespace
