// The program itself (Portora_DUZE) ended by one termination signal: while its start-up shows
// a box, while its state panel connects, and inside a record walk, where every record the
// terminal already dropped must reach the day file before the close sequence ends the run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <set>

#include "platform/icmp_echo.h"
#include "shell_fixture.h"
#include "testing/fake_controllers.h"
#include "testing/trickle_proxy.h"

namespace {

// Terminal time: seconds since 2000-01-01; 2019-09-27 00:00:00 is this many.
constexpr uint32_t kDayStart = 622857600u;
constexpr int kCloseBoundMs = 10000;

// A loopback port that takes connections and never says a word.
class SilentPeer {
  public:
    explicit SilentPeer(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size))
            return;
        port = ntohs(a.sin_port);
    }
    ~SilentPeer() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Whether a connection waits to be taken, within ms.
    bool Connected(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, ms) == 1;
    }
    uint16_t port = 0;

  private:
    int fd_ = -1;
};

class CloseRequest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        platform::SocketIcmpEchoer echo;
        // The program pings each controller before it polls it.
        if (echo.Echo(0x7F000001, "ping", 1000) != platform::kEchoSuccess)
            GTEST_SKIP() << "no ICMP echo socket here";
        WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n");
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        ShellTest::TearDown();
    }

    void WithLanguageFile() {
        MakeFolder(QStringLiteral("MultiLanguage"));
        WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    }
    // Controllers 1..n at the given addresses and ports.
    QString Controllers(const std::vector<std::pair<QString, uint16_t>>& at) {
        QStringList rows;
        for (size_t i = 0; i < at.size(); ++i)
            rows << QStringLiteral("(%1, 'Gate %1', '%2', '%3', '%4', '0', '0')")
                        .arg(i + 1)
                        .arg(90 + i)
                        .arg(at[i].first)
                        .arg(at[i].second);
        return QStringLiteral(
                   "INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, "
                   "Port, Password, Fire) VALUES ") +
               rows.join(QStringLiteral(", "));
    }

    void Run() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PORTORA_DUZE), {QStringLiteral("--folder"), dir.path()});
        ASSERT_TRUE(program.waitForStarted(5000));
    }
    // Whether the program catches SIGTERM yet: before that, on a slow start, a signal ends it
    // at once, which is not what these tests are about.
    bool CatchesTerm() {
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }
    // One SIGTERM; the program must end normally within the bound.
    void TerminateOnce() {
        ASSERT_EQ(program.state(), QProcess::Running) << Output();
        QElapsedTimer clock;
        clock.start();
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(kCloseBoundMs)) << "still running";
        EXPECT_LT(clock.elapsed(), kCloseBoundMs);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << Output();
    }
    std::string Output() { return program.readAllStandardError().toStdString(); }
    // The access records of the day file, by their time.
    std::multiset<QString> StoredTimes() {
        QFile day(dir.filePath(QStringLiteral("History/H2019-09-27.TXT")));
        std::multiset<QString> times;
        if (!day.open(QIODevice::ReadOnly)) return times;
        for (const QByteArray& line : day.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(u',');
            if (fields.size() > 5 && fields[0] == QLatin1String("\"ACC")) times.insert(fields[2]);
        }
        return times;
    }
    static QString Time(int second) {
        return QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
    }

    QProcess program;
};

TEST_F(CloseRequest, OneSignalWhileTheStartUpShowsItsBox) {
    MakeDatabase();  // no language file: the start-up says so in a box and waits
    Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesTerm(); }, 60000)) << Output();
    QTest::qWait(3000);  // the stages are done and the box is up
    TerminateOnce();
}

TEST_F(CloseRequest, OneSignalWhileTheStatePanelConnects) {
    // Every controller takes a connection and never answers, so each connect waits its
    // time-out and the panel stays up for all of them.
    std::vector<std::unique_ptr<SilentPeer>> peers;
    std::vector<std::pair<QString, uint16_t>> at;
    for (int i = 0; i < 6; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg(150 + i);
        peers.push_back(std::make_unique<SilentPeer>(address.toLatin1().constData()));
        ASSERT_NE(peers.back()->port, 0);
        at.emplace_back(address, peers.back()->port);
    }
    MakeDatabase({Controllers(at)});
    WithLanguageFile();
    Run();
    // Start-up done, the panel is connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers.front()->Connected(0); }, 60000)) << Output();
    ASSERT_TRUE(CatchesTerm());
    TerminateOnce();
}

// A backlog read and acknowledged; the signal comes right after the terminal dropped it.
class CloseDuringBacklog : public CloseRequest, public ::testing::WithParamInterface<int> {};

TEST_P(CloseDuringBacklog, EveryAcknowledgedRecordIsStoredOnce) {
    const int n = GetParam();
    managertest::FakeController terminal(90, "127.0.0.161");  // machine 90: the first ID
    for (int i = 0; i < n; ++i)
        terminal.device.AddAccessRecord(
            managertest::AccessRecord(kDayStart + static_cast<uint32_t>(i), 1000 + i, 1));
    MakeDatabase({Controllers({{QStringLiteral("127.0.0.161"), terminal.port}})});
    WithLanguageFile();
    Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminal.device.Acknowledgements().empty(); }, 30000))
        << Output();
    TerminateOnce();

    EXPECT_EQ(terminal.device.UnreadAccess(), 0u);
    QFile day(dir.filePath(QStringLiteral("History/H2019-09-27.TXT")));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    std::multiset<QString> times;
    for (const QByteArray& line : day.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(u',');
        if (fields.size() > 5 && fields[0] == QLatin1String("\"ACC")) times.insert(fields[2]);
    }
    ASSERT_EQ(times.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QString time = QTime(0, 0).addSecs(i).toString(QStringLiteral("HH:mm:ss"));
        EXPECT_EQ(times.count(time), 1u) << time.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Records, CloseDuringBacklog, ::testing::Values(400, 2000));

TEST_F(CloseRequest, ATricklingTerminalHoldsNeitherTheOtherNorTheClose) {
    managertest::FakeController healthy(90, "127.0.0.171");
    managertest::FakeController slow(91, "127.0.0.172");
    slow.device.AddAccessRecord(managertest::AccessRecord(kDayStart + 3600, 2000, 1));
    fake::TrickleProxy proxy("127.0.0.173", 0, "127.0.0.172", slow.port);
    MakeDatabase({Controllers({{QStringLiteral("127.0.0.171"), healthy.port},
                               {QStringLiteral("127.0.0.173"), proxy.Port()}})});
    WithLanguageFile();
    Run();
    // Polled once at its pace; from now on it hands its answers over a byte every 4 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.device.Acknowledgements().empty(); }, 30000))
        << Output();
    slow.device.AddAccessRecord(managertest::AccessRecord(kDayStart + 3601, 2001, 1));
    proxy.Trickle(4000);
    QTest::qWait(500);
    // The healthy terminal's records are taken while the other one drips.
    for (int i = 0; i < 6; ++i) {
        healthy.device.AddAccessRecord(managertest::AccessRecord(kDayStart + i, 1000 + i, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return healthy.device.UnreadAccess() == 0; }, 2000))
            << "record " << i << " not taken";
    }
    EXPECT_GT(proxy.Trickled(), 0);
    TerminateOnce();

    std::multiset<QString> expected{Time(3600)};
    for (int i = 0; i < 6; ++i) expected.insert(Time(i));
    // The record the slow terminal was dripping was not acknowledged: it stays there.
    EXPECT_EQ(StoredTimes(), expected);
    EXPECT_EQ(slow.device.UnreadAccess(), 1u);
}

TEST_F(CloseRequest, AControllerThatComesUpLateIsPolledWithoutARestart) {
    // A free port on the controller's address, nobody listening on it yet.
    uint16_t port = 0;
    {
        SilentPeer probe("127.0.0.174");
        port = probe.port;
    }
    ASSERT_NE(port, 0);
    MakeDatabase({Controllers({{QStringLiteral("127.0.0.174"), port}})});
    WithLanguageFile();
    Run();
    QTest::qWait(5000);  // the program has started, the connect was refused
    managertest::FakeController late(90, "127.0.0.174", 0, port);
    late.device.AddAccessRecord(managertest::AccessRecord(kDayStart + 7, 1007, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.device.UnreadAccess() == 0; }, 30000))
        << Output();
    TerminateOnce();
    EXPECT_EQ(StoredTimes(), std::multiset<QString>{Time(7)});
}

}  // namespace
