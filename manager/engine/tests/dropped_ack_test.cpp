// A link that drops after a terminal handed over a read and before the acknowledgement reached
// it: the terminal sends the read again at the next visit, and each record is stored once, in
// this run or after a kill.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <map>
#include <thread>

#include "config/program_folder.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"

namespace {

constexpr uint32_t kEight = 622857600u + 8 * 3600;  // 2019-09-27 08:00:00 at the terminal
constexpr int kMachine = 64;
const char* const kAddress = "127.0.0.100";

// How many times each access record's user and each management record's line is stored.
struct Stored {
    std::map<int, int> users;
    std::map<QByteArray, int> system;
};

Stored Read(const QString& path) {
    Stored s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return s;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 6) continue;
        if (fields[0] == "\"SYS")
            ++s.system[line];
        else
            ++s.users[QByteArray(fields[5]).replace('"', "").toInt()];
    }
    return s;
}

fake::Bytes SystemRecord(uint32_t seconds) {
    fake::Bytes r(12, 0);
    const uint32_t code = 49u << 1;
    for (int b = 0; b < 4; ++b) {
        r[b] = static_cast<uint8_t>(seconds >> (8 * b));
        r[8 + b] = static_cast<uint8_t>(code >> (8 * b));
    }
    return r;
}

QString DayFile() {
    return ProgramFolder::Join(ProgramFolder::Get(), "History/H2019-09-27.TXT");
}

QStringList JournalEntries() {
    return QDir(ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"))
        .entryList({"*.jnl"}, QDir::Files);
}

// Passes until the terminal has been told of every record of the log, a visit that failed
// connecting again at once.
bool PollUntilTold(PollingLoop& loop, fake::FakeDevice& device, bool system) {
    QElapsedTimer clock;
    clock.start();
    const auto unread = [&] { return system ? device.UnreadSuper() : device.UnreadAccess(); };
    while (unread() != 0 && clock.elapsed() < 20000) {
        site::Status()[1].ConnectAgainAt = 0;
        loop.RunPass();
        if (unread() != 0) QTest::qWait(10);
    }
    return unread() == 0;
}

}  // namespace

// Each round the terminal hands over a read and the link drops before the acknowledgement:
// the records are stored, and the terminal's next read begins with them again.
TEST(DroppedAcknowledgement, EachRecordIsStoredOnce) {
    enum class Then {
        Again,      // the read again, with new records after it
        Differs,    // the terminal's log emptied: other records only
        DropAgain,  // the read again with new records, dropped too; then read once more
    };
    struct Case {
        const char* name;
        bool system;
        int records;
        int rounds;
        Then then;
    };
    const Case cases[] = {
        {"an access read, ten rounds", false, 100, 10, Then::Again},
        {"a read of three pieces", false, 600, 2, Then::Again},
        {"a management read", true, 30, 3, Then::Again},
        {"a read that differs is stored whole", false, 40, 2, Then::Differs},
        {"dropped twice in a row", false, 40, 2, Then::DropAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        managertest::EngineWorld world;
        ::Setup().ISCommTypeTcpIp = 0;
        ::Setup().TimeSetOff = 1;
        ::Setup().GrantedPopup = 0;
        world.AddController(1, "Gate 1");
        managertest::FakeController terminal{kMachine, kAddress, 7};
        ASSERT_TRUE(managertest::PlaceController(1, kAddress, terminal.port, kMachine, 7));
        const fake::DeviceCommand read =
            c.system ? fake::DeviceCommand::ReadSuperLog : fake::DeviceCommand::ReadAccessLog;
        uint32_t second = 0;
        int user = 1000;
        const auto add = [&](int n) {
            for (int i = 0; i < n; ++i, ++second)
                if (c.system)
                    terminal.device.AddSuperRecord(SystemRecord(kEight + second));
                else
                    terminal.device.AddAccessRecord(
                        managertest::AccessRecord(kEight + second, user++, 1));
        };
        const auto unread = [&] {
            return c.system ? terminal.device.UnreadSuper() : terminal.device.UnreadAccess();
        };
        switches::PollingEnabled() = 1;
        PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
        loop.PassWaitMs = -1;
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            add(c.records);
            terminal.device.CloseBeforeAcknowledgement(read);
            const size_t before = terminal.device.Acknowledgements().size();
            loop.RunPass();
            ASSERT_EQ(unread(), static_cast<size_t>(c.records))
                << "the terminal keeps what it was not told of";
            ASSERT_EQ(terminal.device.Acknowledgements().size(), before);
            switch (c.then) {
                case Then::Again:
                    add(5);
                    break;
                case Then::Differs:
                    ASSERT_TRUE(device::TRV9QPC1().Element(1)->EmptyGeneralLogData(kMachine));
                    add(5);
                    break;
                case Then::DropAgain:
                    add(5);
                    terminal.device.CloseBeforeAcknowledgement(read);
                    site::Status()[1].ConnectAgainAt = 0;
                    loop.RunPass();
                    ASSERT_EQ(unread(), static_cast<size_t>(c.records) + 5);
                    add(3);
                    break;
            }
            ASSERT_TRUE(PollUntilTold(loop, terminal.device, c.system));
        }
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();

        const Stored stored = Read(DayFile());
        if (c.system) {
            EXPECT_EQ(stored.system.size(), second);
            for (const auto& [line, times] : stored.system) EXPECT_EQ(times, 1) << line.constData();
        } else {
            EXPECT_EQ(static_cast<int>(stored.users.size()), user - 1000);
            for (const auto& [id, times] : stored.users) EXPECT_EQ(times, 1) << id;
        }
        EXPECT_TRUE(JournalEntries().isEmpty());
    }
}

// The killed program, run as a child of the test below: it polls its controller once, applies
// what the visit handed back, and then never runs its window events again.
TEST(DroppedAckChild, Child) {
    const QByteArray folder = qgetenv("PORTORA_DROPPED_ACK_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "run by DroppedAcknowledgement.KeptThroughAKill";
    managertest::EngineWorld world;
    ProgramFolder::Set(QString::fromLocal8Bit(folder));
    ::Setup().ISCommTypeTcpIp = 0;
    ::Setup().TimeSetOff = 1;
    world.AddController(1, "Gate 1");
    ASSERT_TRUE(managertest::PlaceController(
        1, kAddress, qgetenv("PORTORA_DROPPED_ACK_PORT").toInt(), kMachine, 7));
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    loop.PassWaitMs = -1;
    loop.RunPass();
    QFile done(QString::fromLocal8Bit(folder) + "/polled");
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Killed after a visit whose acknowledgement was dropped, its records stored: the next start
// knows the read the terminal sends again, and stores none of it twice.
TEST(DroppedAcknowledgement, KeptThroughAKill) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("History"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("SystemSetup"));
    managertest::FakeController terminal{kMachine, kAddress, 7};
    for (uint32_t i = 0; i < 100; ++i)
        terminal.device.AddAccessRecord(managertest::AccessRecord(kEight + i, 1000 + i, 1));
    terminal.device.CloseBeforeAcknowledgement(fake::DeviceCommand::ReadAccessLog);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PORTORA_DROPPED_ACK_FOLDER", folder.path());
    env.insert("PORTORA_DROPPED_ACK_PORT", QString::number(terminal.port));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DroppedAckChild.Child"});
    ASSERT_TRUE(child.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path() + "/polled"); }, 30000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    ASSERT_EQ(terminal.device.UnreadAccess(), 100u) << "the acknowledgement never came";

    // The next start, and the terminal's next read: the same records and five new ones.
    for (uint32_t i = 100; i < 105; ++i)
        terminal.device.AddAccessRecord(managertest::AccessRecord(kEight + i, 1000 + i, 1));
    managertest::EngineWorld world;
    ProgramFolder::Set(folder.path());
    ::Setup().ISCommTypeTcpIp = 0;
    ::Setup().TimeSetOff = 1;
    world.AddController(1, "Gate 1");
    ASSERT_TRUE(managertest::PlaceController(1, kAddress, terminal.port, kMachine, 7));
    EXPECT_EQ(Read(DayFile()).users.size(), 100u) << "stored before the kill";
    {
        switches::PollingEnabled() = 1;
        PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
        loop.PassWaitMs = -1;
        EXPECT_TRUE(PollUntilTold(loop, terminal.device, false));
        loop.StopVisits();
    }
    Mod_TQ7000::fnc_DisconnectAll();
    const Stored stored = Read(DayFile());
    EXPECT_EQ(stored.users.size(), 105u);
    for (const auto& [user, times] : stored.users) EXPECT_EQ(times, 1) << user;
    EXPECT_TRUE(JournalEntries().isEmpty());
    ProgramFolder::Set({});
}
