// The program itself (Portora_DUZE) ended by one termination signal: while its start-up shows
// a box, while its state panel connects, and inside a record walk, where every record the
// terminal already dropped must reach the day file before the close sequence ends the run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <set>

#include "platform/icmp_echo.h"
#include "shell_fixture.h"
#include "testing/fake_controllers.h"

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

    QProcess program;
};

TEST_F(CloseRequest, OneSignalWhileTheStartUpShowsItsBox) {
    MakeDatabase();  // no language file: the start-up says so in a box and waits
    Run();
    const QString ini = dir.filePath(QStringLiteral("SystemSetup/Setup.INI"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ini); }, 20000));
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
    QTest::qWait(4000);  // start-up done, the panel is connecting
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

}  // namespace
