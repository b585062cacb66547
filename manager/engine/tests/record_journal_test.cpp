// The journal of records a terminal has handed over: entries written whole, replayed in the
// order they were read and each record once, damaged or special files left alone; and a
// program killed right after the read that returned the records, its terminal having dropped
// them, stores them at its next start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <thread>

#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "engine/record_journal.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"

namespace {

using engine::AccessRecord;
using engine::ReadAccess;
using engine::RecordJournal;
using engine::SystemRecord;

AccessRecord Access(int user, int second) {
    AccessRecord r;
    r.controller = 2;
    r.user = user;
    r.granted = 1;
    r.method = 2;
    r.doorMode = 8;
    r.funKey = 40;
    r.year = 2019, r.month = 9, r.day = 27, r.hour = 8, r.minute = 0, r.second = second;
    return r;
}

SystemRecord System(int code, int second) {
    return {3, 7, 0, code, 2019, 9, 27, 9, 0, second};
}

struct Replayed {
    QStringList seen;
    QStringList Run(const RecordJournal& journal) {
        return journal.Replay(
            [&](const AccessRecord& r) {
                seen << QString("A%1/%2/%3").arg(r.controller).arg(r.user).arg(r.second);
            },
            [&](const SystemRecord& r) {
                seen << QString("S%1/%2/%3").arg(r.controller).arg(r.code).arg(r.second);
            });
    }
};

class Journal : public ::testing::Test {
  protected:
    QStringList Entries() const {
        return QDir(dir.path()).entryList({"*.jnl"}, QDir::Files | QDir::System, QDir::Name);
    }
    QTemporaryDir dir;
    // Entries of an earlier run, and this run's journal that stores them.
    RecordJournal earlier{dir.path() + "/Journal", 1};
    RecordJournal journal{dir.path() + "/Journal"};
};

TEST_F(Journal, EntriesAreReplayedInTheOrderReadAndRemoved) {
    ASSERT_FALSE(
        earlier.Write(std::vector<ReadAccess>{{Access(5, 1)}, {Access(6, 2), true}}).Empty());
    ASSERT_FALSE(earlier.Write(std::vector<SystemRecord>{System(45, 3)}).Empty());
    ASSERT_FALSE(earlier.Write(std::vector<ReadAccess>{{Access(7, 4)}}).Empty());
    // This run's own entries belong to its visits, not to the replay.
    ASSERT_FALSE(journal.Write(std::vector<SystemRecord>{System(1, 9)}).Empty());
    Replayed r;
    EXPECT_TRUE(r.Run(journal).isEmpty());
    EXPECT_EQ(r.seen, QStringList({"A2/5/1", "A2/6/2", "S3/45/3", "A2/7/4"}));
    EXPECT_EQ(QDir(journal.Folder()).entryList(QDir::Files).size(), 1);
    Replayed again;
    again.Run(journal);
    EXPECT_TRUE(again.seen.isEmpty());
}

TEST_F(Journal, RecordsMarkedStoredAreNotStoredAgain) {
    std::vector<ReadAccess> read;
    for (int i = 0; i < 5; ++i) read.push_back({Access(10 + i, i)});
    const engine::JournalEntry entry = earlier.Write(read);
    {
        const engine::JournalMarks marks(entry);
        marks.Stored(1);
        marks.Stored(2);  // the program ended here
    }
    Replayed r;
    r.Run(journal);
    EXPECT_EQ(r.seen, QStringList({"A2/12/2", "A2/13/3", "A2/14/4"}));
}

// Worked out by hand: "PJNL", kind 2 (system), 1 record, none stored; then the record's ten
// values and six unused words, each a 32-bit little-endian number.
TEST_F(Journal, AnEntryWrittenByHand) {
    QByteArray bytes("PJNL", 4);
    for (const int32_t v : {2, 1, 0, 4, 9, 0, 45, 2019, 9, 27, 8, 7, 6, 0, 0, 0, 0, 0, 0}) {
        for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    ASSERT_TRUE(QDir().mkpath(journal.Folder()));
    QFile f(journal.Folder() + "/0000000000001-0000000000.jnl");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QList<SystemRecord> got;
    journal.Replay([](const AccessRecord&) { ADD_FAILURE(); },
                   [&](const SystemRecord& r) { got << r; });
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].controller, 4);
    EXPECT_EQ(got[0].value, 9);
    EXPECT_EQ(got[0].code, 45);
    EXPECT_EQ(QString("%1-%2-%3 %4:%5:%6")
                  .arg(got[0].year)
                  .arg(got[0].month)
                  .arg(got[0].day)
                  .arg(got[0].hour)
                  .arg(got[0].minute)
                  .arg(got[0].second),
              "2019-9-27 8:7:6");
}

TEST_F(Journal, DamagedAndSpecialEntriesAreLeftAndNamed) {
    ASSERT_FALSE(earlier.Write(std::vector<SystemRecord>{System(1, 1)}).Empty());
    const QString folder = journal.Folder();
    // A cut entry, a foreign file, and a FIFO that would block a plain open for good.
    QFile cut(folder + "/0000000000000-0000000001.jnl");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray("PJNL\x01\x00\x00\x00\x05\x00\x00\x00", 12));
    cut.close();
    QFile foreign(folder + "/0000000000000-0000000002.jnl");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a journal");
    foreign.close();
    const QString fifo = folder + "/0000000000000-0000000003.jnl";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QElapsedTimer clock;
    clock.start();
    Replayed r;
    const QStringList unreadable = r.Run(journal);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(r.seen, QStringList({"S3/1/1"}));
    EXPECT_EQ(unreadable.size(), 3);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System).size(), 3);
}

TEST_F(Journal, AFolderThatCannotBeMadeIsSaid) {
    QFile blocker(dir.path() + "/Journal");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_TRUE(journal.Write(std::vector<SystemRecord>{System(1, 1)}, &error).Empty());
    EXPECT_FALSE(error.isEmpty());
}

// The killed program, run as a child of the test below: it polls its controller once and then
// never runs its window events again, so what the visit read stays in its hand-over until the
// kill comes.
TEST(KilledProgram, Child) {
    const QByteArray folder = qgetenv("PORTORA_JOURNAL_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "run by KilledProgram.AcknowledgedRecordsSurvive";
    managertest::EngineWorld world;
    ProgramFolder::Set(QString::fromLocal8Bit(folder));
    ::Setup().ISCommTypeTcpIp = 0;
    ::Setup().TimeSetOff = 1;
    world.AddController(1, "Gate 1");
    site::Controllers().ID[1] = "61";
    device::TRV9QPC1().Create(1);
    QString address = "127.0.0.97";
    ASSERT_TRUE(device::TRV9QPC1().Element(1)->ConnectTcpip(
        61, address, qgetenv("PORTORA_JOURNAL_CHILD_PORT").toInt(), 7));
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    loop.PassWaitMs = 0;
    loop.RunPass();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(KilledProgram, AcknowledgedRecordsSurvive) {
    constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00 at the terminal
    constexpr int kAccess = 300, kSystem = 20;
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("History"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("SystemSetup"));
    managertest::FakeController terminal(61, "127.0.0.97", 7);
    for (int i = 0; i < kAccess; ++i)
        terminal.device.AddAccessRecord(
            managertest::AccessRecord(kDayStart + 8 * 3600 + i, 100 + i, 1));
    for (int i = 0; i < kSystem; ++i) {
        fake::Bytes r(12, 0);
        const uint32_t seconds = kDayStart + 9 * 3600 + i, code = 49u << 1;
        for (int b = 0; b < 4; ++b) {
            r[b] = static_cast<uint8_t>(seconds >> (8 * b));
            r[8 + b] = static_cast<uint8_t>(code >> (8 * b));
        }
        terminal.device.AddSuperRecord(r);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PORTORA_JOURNAL_CHILD_FOLDER", folder.path());
    env.insert("PORTORA_JOURNAL_CHILD_PORT", QString::number(terminal.port));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KilledProgram.Child"});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Killed right after the reads: the terminal has dropped every record, and they are in the
    // journal only.
    const QString journal = folder.path() + "/History/Journal";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 &&
           (terminal.device.UnreadAccess() != 0 || terminal.device.UnreadSuper() != 0 ||
            QDir(journal).entryList({"*.jnl"}, QDir::Files).size() < 3))
        QTest::qWait(5);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    ASSERT_EQ(terminal.device.UnreadAccess(), 0u);
    ASSERT_EQ(terminal.device.UnreadSuper(), 0u);
    const QString day_file = folder.path() + "/History/H2019-09-27.TXT";
    ASSERT_FALSE(QFile::exists(day_file)) << "stored before the kill: nothing was at risk";

    // The next start.
    managertest::EngineWorld world;
    ProgramFolder::Set(folder.path());
    world.AddController(1, "Gate 1");
    site::Controllers().ControllerCount = 0;  // no visit, only what the last run left
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    loop.PassWaitMs = -1;
    loop.RunPass();
    QFile f(day_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QSet<QByteArray> distinct;
    int count = 0;
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        ++count;
        distinct.insert(line);
    }
    EXPECT_EQ(count, kAccess + kSystem);
    EXPECT_EQ(distinct.size(), kAccess + kSystem);
    EXPECT_TRUE(QDir(journal).entryList({"*.jnl"}, QDir::Files).isEmpty());
    ProgramFolder::Set({});
}

}  // namespace
