// The door-open request server end to end: a test client on loopback, the window's lists, its
// database, the door commands at fake terminals and the access events of the engine.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "integration/dooropen_database.h"
#include "integration/form_kiosk.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/fake_terminal.h"

namespace {

using dooropen::DoorOpenRow;
using managertest::EngineWorld;

constexpr uint16_t kAcquire = 0x102;
// A limit for waits that end as soon as their condition holds, so its length costs time just when
// something fails.
constexpr int kWaitMs = 10000;
// How long a request that must stay unanswered is given to be answered.
constexpr int kSilenceMs = 1000;

// The fields after the first are terminal number, terminal address, card, 1 to open or 0 to close,
// and name. The address here is Door 1's while the number is 3: the door command goes to terminal
// 3, but a refused acquisition at Door 1 stops the request.
const QString kOpenRequest = QStringLiteral("X|3|127.0.0.1|30512|1|Visitor");

// The server window and the test clients live in one thread, so the server works just while a test
// waits in the event loop. SetUp does not open the window; a test calls Open with the options it
// needs.
class KioskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world = std::make_unique<EngineWorld>();
        world->clock.now = QDateTime(QDate(2024, 5, 6), QTime(8, 50, 12));
        ::Setup().ISCommTypeTcpIp = 1;
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        ASSERT_TRUE(managertest::StartControllers(3, 0, 0, QStringLiteral("Door"), fakes));
        database = world->folder.filePath(QStringLiteral("dooropen.mdb"));
        ASSERT_TRUE(dooropen::fnc_DBableCreation(database, QStringLiteral("ALL")));
    }
    // The window goes first, as it was built on the world's engine; the connections end before
    // their fake terminals, and the world is last.
    void TearDown() override {
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
        fakes.clear();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
        world.reset();
    }

    // Port 0 lets the system choose a free one, which Connect then asks the window for, so tests
    // do not clash over a fixed port.
    form_kiosk& Open(const QString& allow = QStringLiteral("127.0.0.0/8"),
                     int idle_ms = kiosk::kIdleMs) {
        KioskOptions options;
        options.idle_ms = idle_ms;
        options.database_path = database;
        options.port_text = QStringLiteral("0");
        options.bind = QStringLiteral("127.0.0.1");
        options.allow = allow;
        form = std::make_unique<form_kiosk>(world->engine, options);
        EXPECT_TRUE(form->Listening());
        return *form;
    }
    // A client from `from`, connected and taken up by the server.
    std::unique_ptr<QTcpSocket> Connect(const QString& from = QStringLiteral("127.0.0.1")) {
        auto socket = std::make_unique<QTcpSocket>();
        // Binding before connecting sets the address the server sees as the peer, which is what
        // its allow list is checked against.
        EXPECT_TRUE(socket->bind(QHostAddress(from)));
        socket->connectToHost(QHostAddress::LocalHost, form->Port());
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->state() == QTcpSocket::ConnectedState; },
                                    kWaitMs));
        return socket;
    }
    // The reply to a request, waiting until it came (empty when none did within `ms`).
    static QByteArray Ask(QTcpSocket& client, const QByteArray& request, int ms = kWaitMs) {
        // Returns with the first bytes that arrive. A second reply to the same request would stay
        // in the socket, where a later readAll finds it.
        client.write(request);
        // qWaitFor runs the event loop, and so also lets the server read the request and answer
        // it.
        QByteArray reply;
        (void)QTest::qWaitFor(
            [&] {
                reply += client.readAll();
                return !reply.isEmpty();
            },
            ms);
        return reply;
    }
    // The range is wide enough for any date used here. A database that cannot be read gives an
    // empty list, just like one without rows.
    std::vector<DoorOpenRow> Rows() {
        return dooropen::SearchRows(database, QStringLiteral("2000-01-01"),
                                    QStringLiteral("2099-12-31"))
            .value_or(std::vector<DoorOpenRow>{});
    }
    // What terminal k was told to do, oldest first; k counts from 1.
    std::vector<std::pair<int32_t, int32_t>> DoorCommands(int k) {
        return fakes[static_cast<size_t>(k - 1)]->device.DoorCommands();
    }
    QStringList List(QListWidget* list) {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }

    std::unique_ptr<EngineWorld> world;
    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    QString database;
    std::unique_ptr<form_kiosk> form;
};

// Flag 1 must reach terminal 3 as {2, 0} and flag 0 as {1, 0}; the reply is 1 for done and the
// card number. Both requests use one connection and one database, so n is the number of commands,
// lines and rows expected so far.
TEST_F(KioskTest, OpenAndCloseRequests) {
    struct Case {
        const char* flag;
        std::pair<int32_t, int32_t> command;
        const char* result;
    };
    const Case cases[] = {{"1", {2, 0}, "문열기 "}, {"0", {1, 0}, "문닫기 "}};
    form_kiosk& f = Open();
    auto client = Connect();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        ++n;
        const QByteArray request = "X|3|127.0.0.1|30512|" + QByteArray(c.flag) + "|Visitor";
        EXPECT_EQ(Ask(*client, request), QByteArray("1|30512"));
        EXPECT_EQ(f.txt_send->text(), QStringLiteral("1|30512"));
        ASSERT_EQ(DoorCommands(3).size(), static_cast<size_t>(n));
        EXPECT_EQ(DoorCommands(3).back(), c.command);
        // Nothing goes to terminal 1's door, although the request carries its address.
        EXPECT_TRUE(DoorCommands(1).empty());
        const QString result = QString::fromUtf8(c.result);
        // The 5005 is not part of the request; the server adds it to the line and to the row.
        EXPECT_EQ(f.List1->item(n - 1)->text(),
                  QStringLiteral("2024-05-06 08:50:12  3  127.0.0.1  5005  30512  ") +
                      QLatin1String(c.flag) + QStringLiteral("  Visitor  ") + result);
        ASSERT_EQ(Rows().size(), static_cast<size_t>(n));
        // The result ends in a blank and is compared with it, so trimming it anywhere on the way
        // would fail here.
        EXPECT_EQ(Rows().back(), (DoorOpenRow{"2024-05-06", "08:50:12", 3, "127.0.0.1", "5005",
                                              "30512", QLatin1String(c.flag), "Visitor", result}));
        EXPECT_EQ(f.lbl_msg->text(), result);
    }
    // One granted access event per request, of the card as user.
    ASSERT_EQ(world->access.topLevelItemCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        const QStringList cells = world->Row(world->access, row);
        EXPECT_EQ(cells.value(0), QStringLiteral("2024-05-06 08:50:12"));
        // The card is filled up with zeros to eight digits: 30512 becomes 00030512.
        EXPECT_EQ(cells.value(3), QStringLiteral("00030512"));
    }
    EXPECT_EQ(world->event.EventName, QStringLiteral("Granted"));
    // The name of the last request is also kept for the site integration, which asks for it
    // through this function.
    EXPECT_EQ(Mod_Process::KioskRequestName(), QStringLiteral("Visitor"));
    EXPECT_TRUE(world->ErrorLog().isEmpty()) << world->ErrorLog().toStdString();
}

// The first request has all six fields, but 19 characters are too few: it is neither answered nor
// logged. Missing fields are logged without a reply, and an unknown terminal number is both
// answered and logged, shown just as it was sent.
TEST_F(KioskTest, RequestsThatAreNotActedOn) {
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray reply;  // empty: none within a second
        bool logged;
    };
    const Case cases[] = {
        {"19 characters", "A|3|127.0.0.1|5|1|B", "", false},
        {"fewer than six fields", "X|3|127.0.0.1|30512|1", "", true},
        {"terminal not a number", "X|abc|127.0.0.1|30512|1|Visitor",
         "abc / 127.0.0.1 <- Unregistered terminal number", true},
        {"terminal beyond the decoder's range", "X|401|127.0.0.1|30512|1|Visitor",
         "401 / 127.0.0.1 <- Unregistered terminal number", true},
    };
    form_kiosk& f = Open();
    auto client = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this an entry from the case before would count for this one.
        QFile::remove(
            world->folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        // A case that expects silence has to sit out the whole second; the others return as soon
        // as the reply is there.
        EXPECT_EQ(Ask(*client, c.request, c.reply.isEmpty() ? kSilenceMs : kWaitMs), c.reply);
        EXPECT_EQ(world->ErrorLog().isEmpty(), !c.logged);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(DoorCommands(k).empty());
    EXPECT_EQ(f.List1->count(), 0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(world->access.topLevelItemCount(), 0);
    // The requests are turned down before the terminal is even pinged.
    EXPECT_EQ(echo.pings, 0);
}

// A refusal at this stage leaves no list line, row or access event, unlike a failed ping or a
// refused door command, which leave all three.
TEST_F(KioskTest, RefusedAcquisitionAnswersOnlyTheRefusal) {
    form_kiosk& f = Open();
    // The acquisition is refused at Door 1, whose address is in the request, while the reply names
    // the requested terminal, filled up to three digits: 3 becomes 003.
    fakes[0]->terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()),
              QByteArray("003 / 127.0.0.1 <- Unregistered terminal number"));
    EXPECT_EQ(f.txt_send->text(),
              QStringLiteral("003 / 127.0.0.1 <- Unregistered terminal number"));
    EXPECT_TRUE(DoorCommands(3).empty());
    EXPECT_EQ(f.List1->count(), 0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(world->access.topLevelItemCount(), 0);
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("not acquired")));
}

// A controller that never answers costs the log one block, not one per request.
TEST_F(KioskTest, ControllerNotAcquiredIsLoggedOnceAMinute) {
    Open();
    fakes[0]->terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    auto client = Connect();
    // Each of the three requests still gets its reply; it is just the log entry that is held back.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()),
                  QByteArray("003 / 127.0.0.1 <- Unregistered terminal number"));
    EXPECT_EQ(world->ErrorLog().count(QStringLiteral("not acquired")), 1)
        << world->ErrorLog().toStdString();
}

// The name ends at its first line end and keeps no control bytes; the door still opens.
TEST_F(KioskTest, ANameWithLineEndsAndControlBytesIsCut) {
    form_kiosk& f = Open();
    auto client = Connect();
    // The first field is not X here and the request is still taken. What follows the first line
    // end is lost for good: it reaches neither the row, the list nor the name kept for the
    // integration.
    EXPECT_EQ(Ask(*client, "KIOSK|3|127.0.0.1|30512|1|Visitor\r\nforged\r\n\x01\x02more"),
              QByteArray("1|30512"));
    ASSERT_EQ(DoorCommands(3).size(), 1u);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].dooropen_name, QStringLiteral("Visitor"));
    ASSERT_EQ(f.List1->count(), 1);
    EXPECT_EQ(f.List1->item(0)->text(),
              QStringLiteral("2024-05-06 08:50:12  3  127.0.0.1  5005  30512  1  Visitor  ") +
                  QString::fromUtf8("문열기 "));
    EXPECT_EQ(Mod_Process::KioskRequestName(), QStringLiteral("Visitor"));
}

// An unanswered ping is tried three times. A host name is no address, so it fails with no ping
// sent, even though the echo would answer. Both give the reply 0 with the card number, and both
// are written to the list and the database.
TEST_F(KioskTest, TerminalWithoutPingAnswerStillLeavesItsTrace) {
    struct Case {
        const char* name;
        QByteArray request;
        bool answers;
        int pings;
    };
    const Case cases[] = {
        {"no ping answer", "X|3|127.0.0.1|30512|1|Visitor", false, 3},
        {"a host name is never looked up", "X|3|localhost|30512|1|Visitor", true, 0},
    };
    form_kiosk& f = Open();
    auto client = Connect();
    // Goes on counting over the cases, because they write to the same database and list.
    size_t rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        echo.answers = c.answers;
        echo.pings = 0;
        EXPECT_EQ(Ask(*client, c.request), QByteArray("0|30512"));
        EXPECT_EQ(echo.pings, c.pings);
        ASSERT_EQ(Rows().size(), ++rows);
        EXPECT_EQ(Rows().back().dooropen_result, QStringLiteral("Ping 에러"));
        EXPECT_TRUE(f.List1->item(static_cast<int>(rows) - 1)
                        ->text()
                        .endsWith(QStringLiteral("  Ping 에러")));
    }
    EXPECT_TRUE(DoorCommands(3).empty());
    // The door did not move, but each request still leaves its access event.
    EXPECT_EQ(world->access.topLevelItemCount(), 2);
}

TEST_F(KioskTest, RefusedDoorCommandStillLeavesItsTrace) {
    constexpr uint16_t kDoorCommand = 0x11C;
    form_kiosk& f = Open();
    // The command is refused at terminal 3 while Door 1 still accepts the acquisition, so the
    // request gets past that step and fails at the door command itself.
    fakes[2]->terminal.SetHandler(kDoorCommand, fake::Scripted(fake::Script{0, {}}));
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("0|30512"));
    ASSERT_EQ(Rows().size(), 1u);
    const QString result = Rows().back().dooropen_result;
    EXPECT_FALSE(result.isEmpty());
    // The wording of the failure is left open; it just has to differ from the text of a door that
    // opened.
    EXPECT_NE(result, QStringLiteral("문열기 "));
    EXPECT_EQ(f.lbl_msg->text(), result);
    EXPECT_EQ(world->access.topLevelItemCount(), 1);
    // Door 1 was acquired for this request and has to be enabled again although the command
    // failed.
    EXPECT_TRUE(fakes[0]->device.Enabled());
}

TEST_F(KioskTest, OneClientAtATime) {
    form_kiosk& f = Open();
    auto first = Connect();
    // A client counts as connected before the server has taken it up, so without this wait the
    // second could get the slot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Connected(); }, kWaitMs));
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, f.Port());
    // Refused, or taken and closed at once: never served.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return second.state() == QTcpSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(Ask(*first, kOpenRequest.toLatin1()), QByteArray("1|30512"));

    // After the first leaves, the next is served.
    first->disconnectFromHost();
    // The server listening again is the sign that the slot is free.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Listening(); }, kWaitMs));
    auto third = Connect();
    EXPECT_EQ(Ask(*third, kOpenRequest.toLatin1()), QByteArray("1|30512"));
    EXPECT_EQ(DoorCommands(3).size(), 2u);
}

TEST_F(KioskTest, ARequestInTwoWritesIsHandledOnce) {
    form_kiosk& f = Open();
    auto client = Connect();
    const QByteArray request = kOpenRequest.toLatin1();
    // The first ten characters end in the middle of the address. The server has to keep them until
    // the rest arrives, without answering or giving up on the request.
    client->write(request.left(10));
    client->flush();
    QTest::qWait(20);
    EXPECT_EQ(Ask(*client, request.mid(10)), QByteArray("1|30512"));
    // Ask returned at the first reply, so a second handling of the same request would show up in
    // this time.
    QTest::qWait(300);
    EXPECT_TRUE(client->readAll().isEmpty());
    EXPECT_EQ(DoorCommands(3).size(), 1u);
    EXPECT_EQ(f.List1->count(), 1);
}

TEST_F(KioskTest, PeersOutsideKioskAllowAreClosedUnanswered) {
    // The list holds one address instead of the whole loopback range, so the other loopback
    // address bound below is outside it.
    form_kiosk& f = Open(QStringLiteral("127.0.0.1"));
    auto stranger = std::make_unique<QTcpSocket>();
    ASSERT_TRUE(stranger->bind(QHostAddress(QStringLiteral("127.0.0.5"))));
    stranger->connectToHost(QHostAddress::LocalHost, f.Port());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Sends the request again at each check until the connection is gone, so that a server
            // willing to answer would have had something to answer.
            stranger->write(kOpenRequest.toLatin1());
            return stranger->state() == QTcpSocket::UnconnectedState;
        },
        kWaitMs));
    EXPECT_TRUE(stranger->readAll().isEmpty());
    // A refused peer does not stop the server from listening, as a client it serves would.
    EXPECT_TRUE(f.Listening());
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("127.0.0.5")));
    // It never held the slot: an allowed client is served right after.
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("1|30512"));
    EXPECT_EQ(DoorCommands(3).size(), 1u);
}

// The 2000 bytes go past the limit of 1024 the log names. The client is closed and nothing is
// listed, and the next one must find the slot free.
TEST_F(KioskTest, OversizedRequestClosesTheClient) {
    form_kiosk& f = Open();
    auto client = Connect();
    client->write(QByteArray(2000, 'x'));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client->state() == QTcpSocket::UnconnectedState; }, kWaitMs));
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("more than 1024 bytes")));
    EXPECT_EQ(f.List1->count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Listening(); }, kWaitMs));
    auto next = Connect();
    EXPECT_EQ(Ask(*next, kOpenRequest.toLatin1()), QByteArray("1|30512"));
}

TEST_F(KioskTest, AClientThatCompletesNoRequestIsClosed) {
    // The log gives whole seconds, so 1500 ms appears below as 1 s.
    constexpr int kIdleMs = 1500;
    struct Case {
        const char* name;
        int byte_every_ms;  // 0: silent
    };
    // The second client writes every 150 ms, well inside the limit. If each byte renewed the time
    // it would stay connected to the end of the loop; about ten bytes fit into 1.5 s, too few for
    // a request.
    const Case cases[] = {{"silent", 0}, {"a byte now and then", 150}};
    form_kiosk& f = Open(QStringLiteral("127.0.0.0/8"), kIdleMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Connected(); }, kWaitMs));
        // Ends once the client is closed; the bound keeps a server that does not close it from
        // holding the test, at about 10 s for the silent case and 15 s for the other.
        for (int i = 0; i < 100 && client->state() == QTcpSocket::ConnectedState; ++i) {
            if (c.byte_every_ms) client->write("X");
            QTest::qWait(c.byte_every_ms ? c.byte_every_ms : 100);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->state() == QTcpSocket::UnconnectedState; },
                                    kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Listening(); }, kWaitMs));
        // The next client is served.
        auto next = Connect();
        EXPECT_EQ(Ask(*next, kOpenRequest.toLatin1()), QByteArray("1|30512"));
        // Leaves at once, so that the next case finds the slot free and not held by this client.
        next->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Listening(); }, kWaitMs));
    }
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("completed no request within 1 s")))
        << world->ErrorLog().toStdString();
}

// Four requests with a second's pause after each take longer than the 3 s limit. The client is
// still connected at the end just because each whole request starts the time anew.
TEST_F(KioskTest, EachWholeRequestGivesTheClientItsTimeAgain) {
    constexpr int kIdleMs = 3000;
    Open(QStringLiteral("127.0.0.0/8"), kIdleMs);
    auto client = Connect();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("1|30512"));
        QTest::qWait(kIdleMs / 3);
    }
    EXPECT_EQ(client->state(), QTcpSocket::ConnectedState);
    EXPECT_EQ(DoorCommands(3).size(), 4u);
}

// The text has three fields, so it is logged and not answered. Its line ends would start what
// looks like a second log entry; they have to be written as \x0D\x0A, and the long run of z has to
// be cut and end in dots.
TEST_F(KioskTest, PeerTextsAreLoggedEscapedAndCut) {
    Open();
    auto client = Connect();
    const QByteArray forged =
        "X|3|1\r\nErr Date = 01-01-2000 00:00:00\r\nErr Code : 0\r\n" + QByteArray(400, 'z');
    EXPECT_EQ(Ask(*client, forged, kSilenceMs), QByteArray());
    const QString log = world->ErrorLog();
    // One block is the real entry; a count of 2 would mean that the copy inside the request had
    // become a block of its own.
    EXPECT_EQ(log.count(QStringLiteral("\r\nErr Code : ")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("X|3|1\\x0D\\x0AErr Date = 01-01-2000")))
        << log.toStdString();
    // 400 letters were sent, so a run of 300 in the log would mean that the text was not cut.
    EXPECT_FALSE(log.contains(QString(300, u'z')));
    EXPECT_TRUE(log.contains(QStringLiteral("zzz...")));
}

// Thirty refused connections from one address give one log entry, and an allowed client is served
// right after them.
TEST_F(KioskTest, AConnectStormFromOnePeerIsLoggedOnce) {
    form_kiosk& f = Open(QStringLiteral("127.0.0.1"));
    for (int i = 0; i < 30; ++i) {
        QTcpSocket stranger;
        ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.5"))));
        stranger.connectToHost(QHostAddress::LocalHost, f.Port());
        // Each connection has to be closed by the server before the next one starts, so the thirty
        // come one after another.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return stranger.state() == QTcpSocket::UnconnectedState; }, kWaitMs));
    }
    EXPECT_EQ(world->ErrorLog().count(QStringLiteral("refused")), 1)
        << world->ErrorLog().toStdString();
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("1|30512"));
}

TEST_F(KioskTest, ARowThatCannotBeWrittenLeavesTheRequestInTheLog) {
    // SetUp made the file; it is gone before the window opens, so writing the row must fail. The
    // door is still opened and the client still told so, and the log entry is then the one record
    // of the request.
    QFile::remove(database);
    Open();
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("1|30512"));
    EXPECT_EQ(DoorCommands(3).size(), 1u);
    // The log keeps the line without its trailing blank.
    EXPECT_TRUE(world->ErrorLog().contains(
        QStringLiteral("2024-05-06 08:50:12  3  127.0.0.1  5005  30512  1  Visitor  문열기")))
        << world->ErrorLog().toStdString();
    // Neither opening the window nor the failed write makes the file anew; that takes
    // fnc_DBableCreation.
    EXPECT_FALSE(QFile::exists(database));
}

// cmd_proc_Click searches with 0 and empties the result list with 1. cmd_com_Click opens the port
// with 0, closes it with 1 and empties the request list with 2.
TEST_F(KioskTest, PortButtonsAndSearch) {
    form_kiosk& f = Open();
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("1|30512"));
    // Two days later, so that a date range can tell the two rows apart.
    world->clock.now = QDateTime(QDate(2024, 5, 8), QTime(9, 0, 0));
    EXPECT_EQ(Ask(*client, "X|2|127.0.0.2|777|0|Courier"), QByteArray("1|777"));

    f.DTPicker_sdate->setDate(QDate(2024, 5, 7));
    f.DTPicker_edate->setDate(QDate(2024, 5, 8));
    f.cmd_proc_Click(0);
    // 7 to 8 May leaves out the row of the 6th and takes in the one of the 8th. With the start
    // moved to the 6th both are found, so the first and the last day belong to the range.
    EXPECT_EQ(f.lbl_dbcnt->text(), QStringLiteral("cnt=1"));
    EXPECT_EQ(List(f.List2),
              QStringList{QStringLiteral(
                  "2024-05-08 09:00:00  2  127.0.0.2  5005  777  0  Courier  문닫기 ")});
    f.DTPicker_sdate->setDate(QDate(2024, 5, 6));
    f.cmd_proc_Click(0);
    EXPECT_EQ(f.lbl_dbcnt->text(), QStringLiteral("cnt=2"));
    f.cmd_proc_Click(1);
    EXPECT_EQ(f.List2->count(), 0);
    f.cmd_com_Click(2);
    EXPECT_EQ(f.List1->count(), 0);

    f.cmd_com_Click(1);
    EXPECT_FALSE(f.Listening());
    EXPECT_EQ(f.lbl_msg->text(), QStringLiteral("Port Close"));
    // Closing the port also ends the connection of the client being served.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client->state() == QTcpSocket::UnconnectedState; }, kWaitMs));
    f.cmd_com_Click(0);
    EXPECT_TRUE(f.Listening());
    EXPECT_EQ(f.lbl_msg->text(), QStringLiteral("Port Open"));
}

// A port already in use does not keep the window from being built: it exists without listening,
// shows the error in its label and logs it.
TEST_F(KioskTest, PortThatCannotOpenIsShownAndLogged) {
    form_kiosk& f = Open();
    KioskOptions options;
    options.database_path = database;
    options.port_text = QString::number(f.Port());  // taken by the first
    options.bind = QStringLiteral("127.0.0.1");
    form_kiosk second(world->engine, options);
    EXPECT_FALSE(second.Listening());
    EXPECT_TRUE(second.lbl_msg->text().startsWith(QStringLiteral("Port Error")));
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("form_kiosk - cmd_com_Click_err")));
}

// ---- the database file ----

TEST_F(KioskTest, DatabaseKeptOverARestartAndMadeAgainWhenDeleted) {
    ASSERT_TRUE(dooropen::AddRow(database, {"2024-05-06", "08:50:12", 3, "127.0.0.1", "5005",
                                            "30512", "1", "Visitor", "문열기 "}));
    // On a file that is already there the call succeeds and leaves its rows alone, so it can be
    // made at each start.
    ASSERT_TRUE(dooropen::fnc_DBableCreation(database, QStringLiteral("ALL")));
    EXPECT_EQ(Rows().size(), 1u);
    // The rows hold names and card numbers, so neither the group nor others may read the file.
    EXPECT_EQ(QFile::permissions(database) & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    QFile::remove(database);
    ASSERT_TRUE(dooropen::fnc_DBableCreation(database, QStringLiteral("ALL")));
    EXPECT_TRUE(QFile::exists(database));
    EXPECT_TRUE(Rows().empty());
    // The folder `none` does not exist; the call returns false and logs the failure instead of
    // making the folder.
    EXPECT_FALSE(dooropen::fnc_DBableCreation(world->folder.filePath("none/dooropen.mdb"),
                                              QStringLiteral("ALL")));
    EXPECT_TRUE(
        world->ErrorLog().contains(QStringLiteral("mdl_Database - fnc_DBableCreation_err")));
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the window after two requests, saved
// there as a PNG file.
TEST_F(KioskTest, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    form_kiosk& f = Open();
    auto client = Connect();
    EXPECT_EQ(Ask(*client, kOpenRequest.toLatin1()), QByteArray("1|30512"));
    EXPECT_EQ(Ask(*client, "X|2|127.0.0.2|777|0|Courier"), QByteArray("1|777"));
    f.cmd_proc_Click(0);
    f.show();
    // Gives the window time to be painted before it is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(f.grab().save(folder + "/form_kiosk.png"));
}

}  // namespace
