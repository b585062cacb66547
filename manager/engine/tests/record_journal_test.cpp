// The journal of records a terminal has handed over: entries written whole, replayed in the
// order they were read and each record once, damaged or special files left alone; and a
// program killed right after the read that returned the records, its terminal having dropped
// them, stores them at its next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <thread>

#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "engine/log_reads.h"
#include "engine/polling_loop.h"
#include "engine/record_journal.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/schema_database.h"
#include "testing/special_file.h"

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

// Stores what a replay hands over as the program does: every record, then the entry goes.
struct Replayed {
    QStringList seen;
    QStringList Run(const RecordJournal& journal) {
        return journal.Replay(
            [&](const engine::JournalEntry& entry, std::vector<ReadAccess> records) {
                for (const ReadAccess& a : records)
                    seen << QString("A%1/%2/%3")
                                .arg(a.record.controller)
                                .arg(a.record.user)
                                .arg(a.record.second);
                entry.Remove();
            },
            [&](const engine::JournalEntry& entry, std::vector<SystemRecord> records) {
                for (const SystemRecord& r : records)
                    seen << QString("S%1/%2/%3").arg(r.controller).arg(r.code).arg(r.second);
                entry.Remove();
            });
    }
};

QByteArray Words(std::initializer_list<int32_t> values) {
    QByteArray bytes;
    for (const int32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return bytes;
}

class Journal : public ::testing::Test {
  protected:
    QStringList Entries(const QString& pattern = "*.jnl") const {
        return QDir(journal.Folder()).entryList({pattern}, QDir::Files | QDir::System, QDir::Name);
    }
    void Put(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(journal.Folder()));
        QFile f(journal.Folder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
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
    {
        const engine::JournalEntry entry = earlier.Write(read);
        entry.Stored(1);
        entry.Writing(2, (int64_t{1} << 32) + 4096, 3);
        entry.Acknowledge();
        entry.Stored(2);  // the program ended here
        // The header by hand: 5 records, 2 stored, record 2 under way into a day file that
        // ended at 2^32 + 4096 (low word first), after 3 rows like it; acknowledged.
        QFile f(entry.Path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(40).toHex(' '),
                  (QByteArray("PJN2") + Words({1, 5, 2, 2, 4096, 1, 3, 1, 0})).toHex(' '));
    }
    QStringList seen;
    engine::Unacknowledged unacknowledged;
    journal.Replay(
        [&](const engine::JournalEntry& entry, std::vector<ReadAccess> records) {
            EXPECT_TRUE(entry.Acknowledged());
            EXPECT_EQ(entry.FirstUnstored(), 2u);
            EXPECT_EQ(entry.Note().index, 2);
            EXPECT_EQ(entry.Note().offset, (int64_t{1} << 32) + 4096);
            EXPECT_EQ(entry.Note().alike, 3);
            for (const ReadAccess& a : records) seen << QString::number(a.record.user);
        },
        [](const engine::JournalEntry&, std::vector<SystemRecord>) { ADD_FAILURE(); },
        &unacknowledged);
    EXPECT_EQ(seen, QStringList({"12", "13", "14"}));
    EXPECT_TRUE(unacknowledged.access.empty()) << "acknowledged";
}

// Worked out by hand: "PJN2", kind 1 (access), 1 record, none stored, no write under way
// (-1, -1, -1), one unused word, not acknowledged, the read's first piece; then the record's
// fourteen values in the order controller,
// user, granted, method, door mode, function key, sensor, year, month, day, hour, minute,
// second, score, and two unused words; each a 32-bit little-endian number.
TEST_F(Journal, AnAccessEntryByteForByte) {
    AccessRecord r;
    r.controller = 2, r.user = 123, r.granted = 1, r.method = 4, r.doorMode = 8, r.funKey = 40;
    r.sensor = 1, r.year = 2019, r.month = 9, r.day = 27, r.hour = 8, r.minute = 7;
    r.second = 6, r.score = 57;
    const engine::JournalEntry entry = earlier.Write(std::vector<ReadAccess>{{r, true}});
    ASSERT_FALSE(entry.Empty());
    QFile f(entry.Path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray expected =
        QByteArray("PJN2") + Words({1, 1,  0, -1,   -1, -1, 0, 0, 0, 2,  123, 1, 4,
                                    8, 40, 1, 2019, 9,  27, 8, 7, 6, 57, 0,   0});
    EXPECT_EQ(f.readAll().toHex(' '), expected.toHex(' '));
    // The second piece of a read whose first record of the two is stored already.
    const engine::JournalEntry second =
        earlier.Write(std::vector<ReadAccess>{{r}, {r}}, nullptr, 1, 1);
    EXPECT_EQ(second.FirstUnstored(), 1u);
    QFile g(second.Path());
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.read(40).toHex(' '),
              (QByteArray("PJN2") + Words({1, 2, 1, -1, -1, -1, 0, 0, 1})).toHex(' '));
}

// Worked out by hand: "PJNL" (written before reads were marked acknowledged), kind 2
// (system), 1 record, none stored, no write under way; then the record's ten values and six
// unused words. And "PJN2" entries, whose header ends with the acknowledgement's mark and the
// entry's place among its read's pieces.
TEST_F(Journal, ASystemEntryWrittenByHand) {
    Put("0000000000001-0000000000.jnl",
        QByteArray("PJNL") +
            Words({2, 1, 0, -1, -1, -1, 0, 4, 9, 0, 45, 2019, 9, 27, 8, 7, 6, 0, 0, 0, 0, 0, 0}));
    const auto record = [](int controller, int code) {
        return Words({controller, 10, 0, code, 2019, 9, 27, 8, 7, 7, 0, 0, 0, 0, 0, 0});
    };
    // Controller 5: a read of two pieces, the first record stored.
    Put("0000000000001-0000000001.jnl",
        QByteArray("PJN2") + Words({2, 2, 1, -1, -1, -1, 0, 0, 0}) + record(5, 46) + record(5, 47));
    Put("0000000000001-0000000002.jnl",
        QByteArray("PJN2") + Words({2, 1, 0, -1, -1, -1, 0, 0, 1}) + record(5, 48));
    // Controller 6: a read, then a later read acknowledged.
    Put("0000000000001-0000000003.jnl",
        QByteArray("PJN2") + Words({2, 1, 0, -1, -1, -1, 0, 0, 0}) + record(6, 50));
    Put("0000000000001-0000000004.jnl",
        QByteArray("PJN2") + Words({2, 1, 0, -1, -1, -1, 0, 1, 0}) + record(6, 51));
    // Controller 7: a read stored whole, then the first piece of a read that begins with it,
    // the program ended before the second piece.
    Put("0000000000001-0000000005.jnl", QByteArray("PJN2") + Words({2, 3, 3, -1, -1, -1, 0, 0, 0}) +
                                            record(7, 60) + record(7, 61) + record(7, 62));
    Put("0000000000001-0000000006.jnl",
        QByteArray("PJN2") + Words({2, 2, 2, -1, -1, -1, 0, 0, 0}) + record(7, 60) + record(7, 61));
    QList<SystemRecord> got;
    QList<bool> acknowledged;
    engine::Unacknowledged unacknowledged;
    journal.Replay([](const engine::JournalEntry&, std::vector<ReadAccess>) { ADD_FAILURE(); },
                   [&](const engine::JournalEntry& entry, std::vector<SystemRecord> records) {
                       for (const SystemRecord& r : records) got << r;
                       acknowledged << entry.Acknowledged();
                       entry.Remove();
                   },
                   &unacknowledged);
    EXPECT_EQ(acknowledged, QList<bool>({false, false, false, false, true}));
    ASSERT_EQ(got.size(), 5);
    const auto codes = [](const auto& records) {
        QStringList list;
        for (const SystemRecord& r : records) list << QString::number(r.code);
        return list;
    };
    EXPECT_EQ(codes(got), QStringList({"45", "47", "48", "50", "51"}));
    // What each terminal may send again: its last read's records, stored or not, in the order
    // read, unless that read was acknowledged.
    EXPECT_TRUE(unacknowledged.access.empty());
    EXPECT_EQ(codes(unacknowledged.system[4].records), QStringList({"45"}));
    EXPECT_EQ(codes(unacknowledged.system[5].records), QStringList({"46", "47", "48"}));
    EXPECT_EQ(unacknowledged.system.count(6), 0u);
    EXPECT_EQ(codes(unacknowledged.system[7].records), QStringList({"60", "61", "62"}));
    // Kept, all stored, for a start that comes before the terminal's next read.
    EXPECT_EQ(unacknowledged.system[5].kept.FirstUnstored(), 3u);
    const RecordJournal later(journal.Folder(), RecordJournal::ThisRun() + 1);
    engine::Unacknowledged again;
    later.Replay([](const engine::JournalEntry&, std::vector<ReadAccess>) { ADD_FAILURE(); },
                 [](const engine::JournalEntry&, std::vector<SystemRecord>) { ADD_FAILURE(); },
                 &again);
    EXPECT_EQ(codes(again.system[4].records), QStringList({"45"}));
    EXPECT_EQ(codes(again.system[5].records), QStringList({"46", "47", "48"}));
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

// What a kill leaves: an entry cut anywhere gives its whole records and goes once they are
// stored; one that holds none goes at once; a file that is no entry is moved aside and named
// once; an unfinished part of an earlier run goes (its read was never acknowledged).
TEST_F(Journal, CutDamagedAndSpecialEntries) {
    std::vector<ReadAccess> read;
    for (int i = 0; i < 255; ++i) read.push_back({Access(1000 + i, i % 60)});
    read.push_back({Access(9999, 0)});
    const engine::JournalEntry whole = earlier.Write(read);
    ASSERT_FALSE(whole.Empty());
    QFile cut(whole.Path());
    ASSERT_TRUE(cut.resize(cut.size() - 10));  // the last record cut short
    Put("0000000000000-0000000001.jnl", QByteArray());
    Put("0000000000000-0000000002.jnl", QByteArray("PJNL") + Words({1, 5, 0, -1, -1, -1, 0}));
    Put("0000000000000-0000000003.jnl", QByteArray("PJNL") + Words({1, 5, 0, -1, -1, -1, 0, 0}));
    Put("0000000000000-0000000004.jnl", "not a journal, and longer than a header of eight words");
    Put("0000000000000-0000000005.jnl.part", QByteArray("PJNL") + Words({1, 1}));
    const QString fifo = journal.Folder() + "/0000000000000-0000000006.jnl";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QElapsedTimer clock;
    clock.start();
    Replayed r;
    const QStringList unreadable = r.Run(journal);
    EXPECT_LT(clock.elapsed(), 2000);
    ASSERT_EQ(r.seen.size(), 255);
    EXPECT_EQ(r.seen.front(), "A2/1000/0");
    EXPECT_EQ(r.seen.back(), "A2/1254/14");
    EXPECT_EQ(unreadable.size(), 2);
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_TRUE(Entries("*.part").isEmpty());
    EXPECT_EQ(Entries("*.unreadable"), QStringList({"0000000000000-0000000004.jnl.unreadable",
                                                    "0000000000000-0000000006.jnl.unreadable"}));
    Replayed again;
    EXPECT_TRUE(again.Run(journal).isEmpty()) << "named once, not at every start";
    EXPECT_TRUE(again.seen.isEmpty());
}

TEST_F(Journal, AFolderThatCannotBeMadeIsSaid) {
    QFile blocker(dir.path() + "/Journal");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_TRUE(journal.Write(std::vector<SystemRecord>{System(1, 1)}, &error).Empty());
    EXPECT_FALSE(error.isEmpty());
}

// The day file's lines, each a record's user number with how often it is there; cut lines
// (a write the end of the program or a full disk stopped) are left out, as readers skip them.
std::map<QByteArray, int> DayFileUsers(const QByteArray& bytes) {
    std::map<QByteArray, int> users;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.endsWith('\r')) continue;
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() == 12 && fields[0] != "\"SYS" && line.endsWith("\"\r"))
            ++users[fields[5]];
    }
    return users;
}

// Passes until nothing waits for the history (for at most two minutes): a backlog is written a
// slice at each pass, however many a slow machine needs.
void PassUntilStored(PollingLoop& loop, EventEngine& engine) {
    QElapsedTimer clock;
    clock.start();
    loop.RunPass();
    while (engine.History().Waiting() && clock.elapsed() < 120000) {
        QTest::qWait(5);
        loop.RunPass();
    }
}

// A start that finds what the last run left and stores it, with no visit.
void StoreWhatTheLastRunLeft(managertest::EngineWorld& world) {
    site::Controllers().ControllerCount = 0;
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    loop.PassWaitMs = -1;
    PassUntilStored(loop, world.engine);
}

QString DayFile() {
    return ProgramFolder::Join(ProgramFolder::Get(), "History/H2019-09-27.TXT");
}

// A history that cannot take what flows in, then can again: every record the terminal handed
// over is stored once, in the order read, and the operator is told once.
class HistoryOutage : public ::testing::Test {
  protected:
    void SetUp() override {
        ::Setup().ISCommTypeTcpIp = 0;
        ::Setup().TimeSetOff = 1;
        ::Setup().GrantedPopup = 0;
        world.AddController(1, "Gate 1");
        ASSERT_TRUE(managertest::PlaceController(1, "127.0.0.98", terminal.port, 62, 7));
        switches::PollingEnabled() = 1;
        loop.PassWaitMs = -1;
    }
    void TearDown() override {
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();
    }
    // n more records at the terminal, then a pass that reads and applies them; what the journal
    // cannot take stays at the terminal.
    void Flow(int n, size_t unread = 0) {
        constexpr uint32_t kEight = 622857600u + 8 * 3600;  // 2019-09-27 08:00:00
        for (int i = 0; i < n; ++i, ++sent)
            terminal.device.AddAccessRecord(
                managertest::AccessRecord(kEight + static_cast<uint32_t>(sent), 100 + sent, 1));
        loop.RunPass();
        EXPECT_EQ(terminal.device.UnreadAccess(), unread);
    }
    // The system list's rows of that event name.
    int SystemRows(const QString& name) {
        int n = 0;
        for (int i = 0; i < world.system.topLevelItemCount(); ++i)
            n += world.system.topLevelItem(i)->text(2) == name ? 1 : 0;
        return n;
    }
    QStringList JournalEntries() const {
        return QDir(ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"))
            .entryList({"*.jnl"}, QDir::Files);
    }
    QStringList Waiting() const {
        return QDir(ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"))
            .entryList({"*.wait"}, QDir::Files);
    }
    // The records' day file cannot be written (a folder in its place), or can again.
    void BlockDayFile() {
        ASSERT_TRUE(QFile::rename(DayFile(), DayFile() + ".before"));
        ASSERT_TRUE(QDir().mkpath(DayFile()));
    }
    void UnblockDayFile() {
        ASSERT_TRUE(QDir().rmdir(DayFile()));
        ASSERT_TRUE(QFile::rename(DayFile() + ".before", DayFile()));
    }
    // Passes a while apart until `done`, for at most a minute.
    void PassUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000) {
            QTest::qWait(50);
            loop.RunPass();
        }
    }
    // What waits stored, then five more: each record the terminal handed over is in the day
    // file once.
    void StoredOnce(int records) {
        PassUntil([&] { return !world.engine.History().Waiting(); });
        Flow(5);
        const std::map<QByteArray, int> users = DayFileUsers(world.File("History/H2019-09-27.TXT"));
        EXPECT_EQ(static_cast<int>(users.size()), records);
        for (const auto& [user, times] : users) EXPECT_EQ(times, 1) << user.constData();
        EXPECT_TRUE(Waiting().isEmpty());
    }

    managertest::EngineWorld world;
    managertest::FakeController terminal{62, "127.0.0.98", 7};
    PollingLoop loop{world.engine, nullptr, world.state, world.jobs};
    int sent = 0;
};

TEST_F(HistoryOutage, AFolderInPlaceOfTheDayFile) {
    Flow(5);
    ASSERT_TRUE(QFile::rename(DayFile(), DayFile() + ".before"));
    ASSERT_TRUE(QDir().mkpath(DayFile()));
    Flow(30);
    Flow(30);
    // Their entries go once the records are in the spool of the day's waiting events.
    EXPECT_TRUE(JournalEntries().isEmpty());
    EXPECT_EQ(Waiting(), QStringList({"H2019-09-27.wait"}));
    ASSERT_TRUE(QDir().rmdir(DayFile()));
    ASSERT_TRUE(QFile::rename(DayFile() + ".before", DayFile()));
    // Tried again at a later pass, at most once a second.
    QElapsedTimer clock;
    clock.start();
    while (!Waiting().isEmpty() && clock.elapsed() < 60000) {
        QTest::qWait(100);
        loop.RunPass();
    }
    Flow(5);
    const QByteArray bytes = world.File("History/H2019-09-27.TXT");
    const std::map<QByteArray, int> users = DayFileUsers(bytes);
    EXPECT_EQ(users.size(), 70u);
    for (const auto& [user, times] : users) EXPECT_EQ(times, 1) << user.constData();
    EXPECT_TRUE(bytes.indexOf("00000104") < bytes.indexOf("00000105") &&
                bytes.indexOf("00000164") < bytes.indexOf("00000165"))
        << "stored in the order read";
    EXPECT_TRUE(JournalEntries().isEmpty());
    EXPECT_EQ(world.ErrorLog().count("the history cannot be written"), 1);
    EXPECT_EQ(world.ErrorLog().count("the history is written again"), 1);
    EXPECT_EQ(SystemRows("History Error"), 1);
    EXPECT_EQ(SystemRows("History Restored"), 1);
    EXPECT_TRUE(world.boxes.shown.empty()) << "told in the error log, with no box to answer";
}

// The journal cannot be written (a file in place of its folder): the terminal keeps every
// record until it can, and the operator is told once each way.
TEST_F(HistoryOutage, AJournalThatCannotBeWritten) {
    const QString journal = ProgramFolder::Join(ProgramFolder::Get(), "History/Journal");
    Flow(5);
    ASSERT_TRUE(QDir(journal).removeRecursively());
    {
        QFile blocker(journal);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Flow(30, 30);
    Flow(30, 60);
    EXPECT_EQ(site::Status()[1].FailureCount, 0) << "the terminal did nothing wrong";
    ASSERT_TRUE(QFile::remove(journal));
    Flow(5);
    const std::map<QByteArray, int> users = DayFileUsers(world.File("History/H2019-09-27.TXT"));
    EXPECT_EQ(users.size(), 70u);
    for (const auto& [user, times] : users) EXPECT_EQ(times, 1) << user.constData();
    EXPECT_EQ(world.ErrorLog().count("the journal cannot be written"), 1);
    EXPECT_EQ(world.ErrorLog().count("the journal is written again"), 1);
    EXPECT_EQ(SystemRows("History Error"), 1);
    EXPECT_EQ(SystemRows("History Restored"), 1);
}

// The History folder on a small file system of its own, filled to the last byte.
TEST_F(HistoryOutage, AFullFileSystem) {
    const QString history = ProgramFolder::Join(ProgramFolder::Get(), "History");
    const managertest::SmallFileSystem disk(history, "512k");
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system of its own can be made here: "
                     << disk.Error().toStdString();
    Flow(5);
    ASSERT_TRUE(managertest::FillFileSystem(history + "/filler"));
    // The journal is on the full file system too: nothing is acknowledged that is not on disk.
    Flow(30, 30);
    Flow(30, 60);
    EXPECT_TRUE(JournalEntries().isEmpty());
    ASSERT_TRUE(QFile::remove(history + "/filler"));
    QElapsedTimer clock;
    clock.start();
    // The records' day, and today's, whose file took the outage's own notice.
    while ((DayFileUsers(world.File("History/H2019-09-27.TXT")).size() < 65 ||
            world.engine.History().Waiting()) &&
           clock.elapsed() < 60000) {
        QTest::qWait(100);
        loop.RunPass();
    }
    Flow(5);
    const std::map<QByteArray, int> users = DayFileUsers(world.File("History/H2019-09-27.TXT"));
    EXPECT_EQ(users.size(), 70u);
    for (const auto& [user, times] : users) EXPECT_EQ(times, 1) << user.constData();
    EXPECT_TRUE(JournalEntries().isEmpty());
    EXPECT_EQ(world.ErrorLog().count("the journal cannot be written"), 1);
    EXPECT_EQ(world.ErrorLog().count("the journal is written again"), 1);
    // The journal's, and the history's: the journal's own notice waited for the disk too.
    EXPECT_EQ(world.ErrorLog().count("the history cannot be written"), 1);
    EXPECT_TRUE(world.ErrorLog().contains("H2019-09-28.TXT: " +
                                          QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << "the day file's refusal told in the system's words\n"
        << world.ErrorLog().toStdString();
    EXPECT_FALSE(world.ErrorLog().contains("Unknown error"));
    EXPECT_EQ(SystemRows("History Error"), 2);
    EXPECT_EQ(SystemRows("History Restored"), 2);
    EXPECT_TRUE(world.boxes.shown.empty()) << "told in the error log, with no box to answer";
}

// The day's spool of waiting records cannot be written for a while (made immutable): meanwhile
// the records wait in memory, their journal entries kept; once it can be written again they move
// there, the entries go, and later records follow them. Told once each way; each record stored
// once, in the order read.
TEST_F(HistoryOutage, ASpoolThatCannotBeWrittenForAWhile) {
    Flow(5);
    BlockDayFile();
    Flow(30);
    ASSERT_EQ(Waiting(), QStringList({"H2019-09-27.wait"}));
    const QString spool = RecordJournal::ProgramJournalFolder() + "/H2019-09-27.wait";
    if (!managertest::SetImmutable(spool, true)) GTEST_SKIP() << "no immutable files here";
    struct Writable {
        QString path;
        ~Writable() { managertest::SetImmutable(path, false); }
    } writable{spool};
    Flow(30);
    EXPECT_FALSE(JournalEntries().isEmpty()) << "kept while their records are in memory";
    ASSERT_TRUE(managertest::SetImmutable(spool, false));
    PassUntil([&] { return JournalEntries().isEmpty(); });
    EXPECT_TRUE(JournalEntries().isEmpty()) << "their records are in the spool";
    Flow(30);
    EXPECT_TRUE(JournalEntries().isEmpty());
    EXPECT_EQ(world.ErrorLog().count("that wait are kept in memory"), 1);
    EXPECT_EQ(world.ErrorLog().count("can be written again"), 1);

    UnblockDayFile();
    StoredOnce(100);
    const QByteArray bytes = world.File("History/H2019-09-27.TXT");
    for (int i = 100; i < 199; ++i)
        EXPECT_LT(bytes.indexOf(QString("%1,").arg(i, 8, 10, QChar('0')).toUtf8()),
                  bytes.indexOf(QString("%1,").arg(i + 1, 8, 10, QChar('0')).toUtf8()))
            << "stored in the order read: " << i;
}

// The History disk filled while records waited in the spool, then freed: what the spool could
// not take waited in memory, its journal entries kept; once there is room it moves to the spool
// and the entries go. Every record is stored once.
TEST_F(HistoryOutage, ASpoolOnADiskFilledThenFreed) {
    const QString history = ProgramFolder::Join(ProgramFolder::Get(), "History");
    const managertest::SmallFileSystem disk(history, "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system of its own can be made here: "
                     << disk.Error().toStdString();
    Flow(5);
    BlockDayFile();
    Flow(30);
    // Full to the last byte but for one page, which the next journal entry takes: the spool
    // cannot grow past its own last page.
    const auto put = [](const QString& path, int bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray(bytes, 'r')) == bytes;
    };
    ASSERT_TRUE(put(history + "/room", 64 << 10));
    ASSERT_TRUE(put(history + "/page", 4096));
    ASSERT_TRUE(managertest::FillFileSystem(history + "/filler"));
    ASSERT_TRUE(QFile::remove(history + "/page"));
    Flow(30);
    EXPECT_FALSE(JournalEntries().isEmpty()) << "kept while their records are in memory";
    EXPECT_EQ(world.ErrorLog().count("that wait are kept in memory"), 1);
    // Freed.
    ASSERT_TRUE(QFile::remove(history + "/room"));
    Flow(30);
    PassUntil([&] { return JournalEntries().isEmpty(); });
    EXPECT_TRUE(JournalEntries().isEmpty()) << "their records are in the spool";
    EXPECT_EQ(world.ErrorLog().count("can be written again"), 1);

    ASSERT_TRUE(QFile::remove(history + "/filler"));
    UnblockDayFile();
    StoredOnce(100);
}

// Yesterday's day file cannot be written and one terminal hands over a late record of
// yesterday among today's: every controller's records of today are stored in the same pass,
// each once, and yesterday's once its file can be written; the operator is told which file.
TEST(OneDayHeldBack, TodaysRecordsGoOnWhileYesterdaysFileCannotBeWritten) {
    managertest::EngineWorld world;
    ::Setup().ISCommTypeTcpIp = 0;
    ::Setup().TimeSetOff = 1;
    ::Setup().GrantedPopup = 0;
    managertest::FakeController late{63, "127.0.0.94", 7}, steady{64, "127.0.0.95", 7};
    world.AddController(1, "Gate 1");
    world.AddController(2, "Gate 2");
    ASSERT_TRUE(managertest::PlaceController(1, "127.0.0.94", late.port, 63, 7));
    ASSERT_TRUE(managertest::PlaceController(2, "127.0.0.95", steady.port, 64, 7));
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    loop.PassWaitMs = -1;
    struct Stop {
        PollingLoop& loop;
        ~Stop() {
            loop.StopVisits();
            Mod_TQ7000::fnc_DisconnectAll();
        }
    } stop{loop};

    const QString yesterday = ProgramFolder::Join(ProgramFolder::Get(), "History/H2019-09-26.TXT");
    const QByteArray archived = "\"ACC,2019-09-26,07:00:00,Gate 1,Granted,00000001,,,,,,\"\r\n";
    {
        QFile f(yesterday);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(archived);
    }
    // Where the file system has no such attribute, a folder in the file's place.
    const bool immutable = managertest::SetImmutable(yesterday, true);
    if (!immutable) {
        ASSERT_TRUE(QFile::remove(yesterday) && QDir().mkpath(yesterday));
    }
    struct Writable {
        QString path;
        bool immutable;
        bool done = false;
        void Now() {
            if (done) return;
            done = true;
            if (immutable) {
                managertest::SetImmutable(path, false);
            } else {
                QDir().rmdir(path);
                QFile f(path);
                if (f.open(QIODevice::WriteOnly))
                    f.write("\"ACC,2019-09-26,07:00:00,Gate 1,Granted,00000001,,,,,,\"\r\n");
            }
        }
        ~Writable() { Now(); }
    } writable{yesterday, immutable};

    constexpr uint32_t kToday = 622857600u + 8 * 3600;  // 2019-09-27 08:00:00
    constexpr uint32_t kYesterday = 622857600u - 3600;  // 2019-09-26 23:00:00
    int sent = 0;
    const auto today = [&](int n) {
        for (int i = 0; i < n; ++i, ++sent) {
            late.device.AddAccessRecord(managertest::AccessRecord(kToday + sent, 1000 + sent, 1));
            steady.device.AddAccessRecord(managertest::AccessRecord(kToday + sent, 2000 + sent, 1));
        }
    };
    today(10);
    late.device.AddAccessRecord(managertest::AccessRecord(kYesterday, 900, 1));
    today(10);
    loop.RunPass();
    EXPECT_EQ(late.device.UnreadAccess(), 0u);
    EXPECT_EQ(steady.device.UnreadAccess(), 0u);
    const auto stored = [&](const char* file) {
        return DayFileUsers(world.File(QString("History/") + file));
    };
    std::map<QByteArray, int> held = stored("H2019-09-27.TXT");
    EXPECT_EQ(held.size(), 40u) << "today's records do not wait behind yesterday's";
    today(5);
    loop.RunPass();
    held = stored("H2019-09-27.TXT");
    EXPECT_EQ(held.size(), 50u);
    for (const auto& [user, times] : held) EXPECT_EQ(times, 1) << user.constData();
    EXPECT_TRUE(world.ErrorLog().contains("H2019-09-26.TXT")) << "the file that holds them back";
    EXPECT_TRUE(world.engine.History().Waiting());

    writable.Now();
    QElapsedTimer clock;
    clock.start();
    while (world.engine.History().Waiting() && clock.elapsed() < 60000) {
        QTest::qWait(100);
        loop.RunPass();
    }
    EXPECT_EQ(stored("H2019-09-26.TXT"),
              (std::map<QByteArray, int>{{"00000001", 1}, {"00000900", 1}}));
    held = stored("H2019-09-27.TXT");
    EXPECT_EQ(held.size(), 50u);
    for (const auto& [user, times] : held) EXPECT_EQ(times, 1) << user.constData();
    EXPECT_EQ(world.ErrorLog().count("the history is written again"), 1);
    EXPECT_TRUE(QDir(RecordJournal::ProgramJournalFolder())
                    .entryList({"*.jnl", "*.wait"}, QDir::Files)
                    .isEmpty());
}

// A window event run inside an alarm's routing (a fire release waits for its controllers there)
// saves an event of its own: the journalled alarm's note stays the alarm's, so that a program
// ended at that moment stores each line once at its next start.
TEST(HistoryKill, AnEventSavedInsideARecordsRoutingKeepsToItself) {
    managertest::EngineWorld world;
    world.AddController(3, "Gate 3");
    const QString folder = ProgramFolder::Join(world.folder.path(), "History/Journal");
    const engine::JournalEntry entry =
        RecordJournal(folder, 1).Write(std::vector<SystemRecord>{System(engine::kAlarmCode, 1)});
    ASSERT_FALSE(entry.Empty());
    struct Nested : EventPanels {
        std::function<void()> alarm;
        void AlarmInsert() override {
            if (alarm) alarm();
        }
    } panels;
    EventEngine engine(world.event, world.view, panels, world.clock, world.site);
    QByteArray entry_then, day_then;
    panels.alarm = [&] {
        EventRecord request = {"",     "2019-09-27", "09:00:02", "Gate 3", "Granted", "00000042",
                               "Door", "Open",       "[Card]",   "Close",  "F1-0",    "request"};
        engine.Router().Route(engine::kGranted, request);
        // What a kill here leaves.
        QFile e(entry.Path()), d(DayFile());
        if (e.open(QIODevice::ReadOnly)) entry_then = e.readAll();
        if (d.open(QIODevice::ReadOnly)) day_then = d.readAll();
    };
    site::Controllers().ControllerCount = 0;
    switches::PollingEnabled() = 1;
    {
        PollingLoop loop(engine, nullptr, world.state, world.jobs);
        loop.PassWaitMs = -1;
        loop.RunPass();
    }
    ASSERT_FALSE(entry_then.isEmpty());
    ASSERT_EQ(day_then.count('\n'), 2);
    for (const auto& [path, bytes] : {std::pair{entry.Path(), entry_then}, {DayFile(), day_then}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    StoreWhatTheLastRunLeft(world);
    const QByteArray stored = world.File("History/H2019-09-27.TXT");
    EXPECT_EQ(stored.count(",request\""), 1);
    EXPECT_EQ(stored.count('\n'), 2) << stored.constData();
}

// A journalled record that names no controller (a damaged entry) is refused, 0 as -1 or 999.
TEST(HistoryKill, RecordsThatNameNoController) {
    managertest::EngineWorld world;
    std::vector<ReadAccess> read;
    for (const int k : {0, -1, 999, std::numeric_limits<int>::min(), 2}) {
        AccessRecord r = Access(300 + static_cast<int>(read.size()), 0);
        r.controller = k;
        read.push_back({r});
    }
    ASSERT_FALSE(RecordJournal(ProgramFolder::Join(world.folder.path(), "History/Journal"), 1)
                     .Write(read)
                     .Empty());
    world.AddController(2, "Gate 2");
    StoreWhatTheLastRunLeft(world);
    EXPECT_EQ(DayFileUsers(world.File("History/H2019-09-27.TXT")),
              (std::map<QByteArray, int>{{"00000304", 1}}));
    EXPECT_EQ(world.ErrorLog().count("controller index"), 4);
}

// An earlier run journalled a read and ended before it marked the read acknowledged (or after):
// at the next start the replay stores it, and the terminal's next read is skipped over only
// where it begins with all of that read again, the terminal never having taken the
// acknowledgement. Anything else is stored whole: a double, never a loss.
TEST(ResentRead, RecordsSentAgainAreStoredOnce) {
    enum class Then {
        Again,          // the read again, then new records
        OtherFirst,     // new records, then the read's
        Prefix,         // the read without its last record
        NoneThenAgain,  // a read of none; then the read's records again
        AfterAFailure,  // the read again, then new records, the first visit not connected
    };
    struct Case {
        const char* name;
        int read;
        bool acknowledged;
        Then then;
        bool twice;  // the earlier read's records (all that come again) are stored twice
    };
    const Case cases[] = {
        {"sent again", 40, false, Then::Again, false},
        {"other records first", 40, false, Then::OtherFirst, true},
        {"a shorter read", 40, false, Then::Prefix, true},
        {"acknowledged", 40, true, Then::Again, true},
        {"dropped after a read of none", 40, false, Then::NoneThenAgain, true},
        {"a read of three pieces sent again", 600, false, Then::Again, false},
        {"kept past a read that failed", 40, false, Then::AfterAFailure, false},
    };
    constexpr uint32_t kEight = 622857600u + 8 * 3600;  // 2019-09-27 08:00:00
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        managertest::EngineWorld world;
        ::Setup().ISCommTypeTcpIp = 0;
        ::Setup().TimeSetOff = 1;
        ::Setup().GrantedPopup = 0;
        world.AddController(1, "Gate 1");
        managertest::FakeController terminal{62, "127.0.0.98", 7};
        ASSERT_TRUE(managertest::PlaceController(1, "127.0.0.98", terminal.port, 62, 7));
        std::vector<fake::Bytes> read, fresh;
        for (int i = 0; i < c.read; ++i)
            read.push_back(managertest::AccessRecord(kEight + i, 1000 + i, 1));
        for (int i = 0; i < 5; ++i)
            fresh.push_back(managertest::AccessRecord(kEight + 3000 + i, 5000 + i, 1));
        const auto send = [&](const std::vector<fake::Bytes>& records, size_t n) {
            for (size_t i = 0; i < n; ++i) terminal.device.AddAccessRecord(records[i]);
        };

        // The earlier run: the read journalled, acknowledged, and its mark cleared where the
        // program ended before it.
        send(read, read.size());
        {
            const RecordJournal earlier(
                ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"), 1);
            std::vector<engine::AccessBatch> kept;
            QString error;
            ASSERT_EQ(engine::ReadAccessLog(1, 62, *device::TRV9QPC1().Element(1), earlier, nullptr,
                                            kept, error),
                      engine::LogRead::New);
            ASSERT_EQ(kept.size(), (read.size() + 255) / 256);
            if (!c.acknowledged)
                for (const engine::AccessBatch& b : kept) {
                    QFile f(b.entry.Path());
                    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                    ASSERT_TRUE(f.seek(32));
                    ASSERT_EQ(f.write(Words({0})), 4);
                }
        }
        // The terminal takes the acknowledgement on its own thread.
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.device.UnreadAccess() == 0; }, 10000));

        // The terminal's next read, at the next start.
        switch (c.then) {
            case Then::AfterAFailure:
                // The link is down and the terminal refuses the connect of the first visit.
                Mod_TQ7000::fnc_DisconnectAll();
                site::Status()[1].ConnectionState = 1;
                terminal.terminal.SetRefuseConnections(true);
                [[fallthrough]];
            case Then::Again:
                send(read, read.size());
                send(fresh, fresh.size());
                break;
            case Then::OtherFirst:
                send(fresh, fresh.size());
                send(read, read.size());
                break;
            case Then::Prefix:
                send(read, read.size() - 1);
                break;
            case Then::NoneThenAgain:
                break;
        }
        switches::PollingEnabled() = 1;
        PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
        loop.PassWaitMs = -1;
        loop.RunPass();
        if (c.then == Then::NoneThenAgain) {
            send(read, read.size());
            loop.RunPass();
        }
        if (c.then == Then::AfterAFailure) {
            EXPECT_EQ(terminal.device.UnreadAccess(), read.size() + fresh.size());
            terminal.terminal.SetRefuseConnections(false);
            // Its time to connect again has come.
            site::Status()[1].ConnectionState = 1;
            site::Status()[1].ConnectAgainAt = 0;
            QElapsedTimer clock;
            clock.start();
            while (terminal.device.UnreadAccess() != 0 && clock.elapsed() < 20000) {
                QTest::qWait(20);
                loop.RunPass();
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.device.UnreadAccess() == 0; }, 10000))
            << "the whole read acknowledged";
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();

        std::map<int, int> users;
        for (const auto& [user, times] : DayFileUsers(world.File("History/H2019-09-27.TXT")))
            users[QByteArray(user).replace('"', "").toInt()] += times;
        const int sent_again = c.then == Then::Prefix ? c.read - 1 : c.read;
        for (int i = 0; i < c.read; ++i) {
            const auto at = users.find(1000 + i);
            const int times = at == users.end() ? 0 : at->second;
            EXPECT_EQ(times, c.twice && i < sent_again ? 2 : 1) << 1000 + i;
        }
        const bool fresh_sent =
            c.then == Then::Again || c.then == Then::OtherFirst || c.then == Then::AfterAFailure;
        for (int i = 0; i < 5; ++i) {
            const auto at = users.find(5000 + i);
            EXPECT_EQ(at == users.end() ? 0 : at->second, fresh_sent ? 1 : 0) << 5000 + i;
        }
        EXPECT_TRUE(QDir(ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"))
                        .entryList({"*.jnl"}, QDir::Files)
                        .isEmpty());
    }
}

int SystemLines(const QByteArray& bytes);

// A management read sent again whole, alone: nothing to hand on, each record stored once.
TEST(ResentRead, AManagementReadSentAgainWhole) {
    constexpr uint32_t kNine = 622857600u + 9 * 3600;  // 2019-09-27 09:00:00
    managertest::EngineWorld world;
    ::Setup().ISCommTypeTcpIp = 0;
    ::Setup().TimeSetOff = 1;
    world.AddController(1, "Gate 1");
    managertest::FakeController terminal{63, "127.0.0.99", 7};
    ASSERT_TRUE(managertest::PlaceController(1, "127.0.0.99", terminal.port, 63, 7));
    const auto send = [&] {
        for (uint32_t i = 0; i < 3; ++i) {
            fake::Bytes r(12, 0);
            const uint32_t seconds = kNine + i, code = (i == 2 ? 45u : 49u) << 1;
            for (int b = 0; b < 4; ++b) {
                r[b] = static_cast<uint8_t>(seconds >> (8 * b));
                r[8 + b] = static_cast<uint8_t>(code >> (8 * b));
            }
            terminal.device.AddSuperRecord(r);
        }
    };
    send();
    {
        const RecordJournal earlier(ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"),
                                    1);
        std::vector<engine::SystemBatch> kept;
        QString error;
        ASSERT_EQ(engine::ReadSystemLog(1, 63, *device::TRV9QPC1().Element(1), earlier, nullptr,
                                        kept, error),
                  engine::LogRead::New);
        ASSERT_EQ(kept.size(), 1u);
        QFile f(kept[0].entry.Path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(32));
        ASSERT_EQ(f.write(Words({0})), 4);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.device.UnreadSuper() == 0; }, 10000));
    send();
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    loop.PassWaitMs = -1;
    loop.RunPass();
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.device.UnreadSuper() == 0; }, 10000));
    loop.StopVisits();
    Mod_TQ7000::fnc_DisconnectAll();
    EXPECT_EQ(SystemLines(world.File("History/H2019-09-27.TXT")), 3);
    EXPECT_TRUE(QDir(ProgramFolder::Join(ProgramFolder::Get(), "History/Journal"))
                    .entryList({"*.jnl"}, QDir::Files)
                    .isEmpty());
}

// An earlier run's entry of three records, ended at each step of the history write of its
// second record: at the next start each record is in the day file once.
TEST(HistoryKill, EachStepOfTheWriteStoresEachRecordOnce) {
    const std::vector<ReadAccess> read = {{Access(101, 1)}, {Access(102, 2)}, {Access(103, 3)}};
    const auto start = [&](managertest::EngineWorld& world) {
        world.AddController(2, "Gate 2");
        StoreWhatTheLastRunLeft(world);
    };
    // The lines as an uninterrupted run writes them.
    QList<QByteArray> lines;
    {
        managertest::EngineWorld world;
        ASSERT_FALSE(RecordJournal(ProgramFolder::Join(world.folder.path(), "History/Journal"), 1)
                         .Write(read)
                         .Empty());
        start(world);
        for (const QByteArray& line : world.File("History/H2019-09-27.TXT").split('\n'))
            if (!line.isEmpty()) lines << line + '\n';
        ASSERT_EQ(lines.size(), 3);
    }
    struct Case {
        const char* step;
        bool noted;
        int written;  // bytes of the second line in the day file
        bool marked;
    };
    const int whole = static_cast<int>(lines[1].size());
    const Case cases[] = {
        {"before the note", false, 0, false},        {"after the note", true, 0, false},
        {"inside the line", true, whole / 2, false}, {"after the line", true, whole, false},
        {"after the mark", true, whole, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        managertest::EngineWorld world;
        const engine::JournalEntry entry =
            RecordJournal(ProgramFolder::Join(world.folder.path(), "History/Journal"), 1)
                .Write(read);
        ASSERT_FALSE(entry.Empty());
        {
            QFile day(DayFile());
            ASSERT_TRUE(day.open(QIODevice::WriteOnly));
            day.write(lines[0]);
            entry.Stored(1);
            if (c.noted) entry.Writing(1, day.size());
            day.write(lines[1].left(c.written));
            if (c.marked) entry.Stored(2);
        }
        start(world);
        const std::map<QByteArray, int> users = DayFileUsers(world.File("History/H2019-09-27.TXT"));
        EXPECT_EQ(users,
                  (std::map<QByteArray, int>{{"00000101", 1}, {"00000102", 1}, {"00000103", 1}}));
    }
}

// The users of the table History's rows, each with how often it is there.
std::map<std::string, int> TableUsers() {
    std::map<std::string, int> users;
    QSqlQuery q(Mod_Database::MainConnection());
    EXPECT_TRUE(q.exec("SELECT EventUserID FROM History"));
    while (q.next()) ++users[q.value(0).toString().toStdString()];
    return users;
}

// The history in the table History, on a database of its own.
struct TableWorld : managertest::EngineWorld {
    TableWorld() {
        EXPECT_TRUE(managertest::ConnectWithFreshTables(managertest::Backend::Sqlite, folder.path(),
                                                        {"History"}));
        ::Setup().DatabaseType = 1;
    }
    ~TableWorld() { Mod_Database::fnc_DBClose(); }
    engine::JournalEntry Journal(const std::vector<ReadAccess>& read) {
        return RecordJournal(ProgramFolder::Join(folder.path(), "History/Journal"), 1).Write(read);
    }
    // A start that finds what the last run left, and stores it with no visit (or, when the
    // table refuses it, a start's one pass that leaves it waiting).
    void Start(EventEngine& engine, bool stored = true) {
        AddController(2, "Gate 2");
        site::Controllers().ControllerCount = 0;
        switches::PollingEnabled() = 1;
        PollingLoop loop(engine, nullptr, state, jobs);
        loop.PassWaitMs = -1;
        if (stored)
            PassUntilStored(loop, engine);
        else
            loop.RunPass();
    }
};

// The same for a history in the table: an end of the program between a row's insert and its
// mark stores the row once, also when the read held two records that give the same row.
TEST(HistoryKill, EachStepOfATableWriteStoresEachRecordOnce) {
    struct Case {
        const char* step;
        bool noted, inserted, marked;
    };
    const Case cases[] = {
        {"before the note", false, false, false},
        {"after the note", true, false, false},
        {"after the insert", true, true, false},
        {"after the mark", true, true, true},
    };
    for (const bool twins : {false, true}) {
        const std::vector<ReadAccess> read = {
            {Access(101, 1)}, {twins ? Access(101, 1) : Access(102, 2)}, {Access(103, 3)}};
        const std::map<std::string, int> expected =
            twins ? std::map<std::string, int>{{"00000101", 2}, {"00000103", 1}}
                  : std::map<std::string, int>{{"00000101", 1}, {"00000102", 1}, {"00000103", 1}};
        // The rows as an uninterrupted run writes them.
        std::vector<QStringList> rows;
        {
            TableWorld world;
            ASSERT_FALSE(world.Journal(read).Empty());
            world.Start(world.engine);
            QSqlQuery q(Mod_Database::MainConnection());
            ASSERT_TRUE(q.exec("SELECT * FROM History"));
            while (q.next()) {
                QStringList row;
                for (int c = 0; c < 12; ++c) row << q.value(c).toString();
                rows.push_back(row);
            }
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_EQ(TableUsers(), expected);
        }
        const auto insert = [&](const QStringList& row) {
            QSqlQuery q(Mod_Database::MainConnection());
            q.prepare("INSERT INTO History VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const QString& text : row) q.addBindValue(text);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.step) + (twins ? ", twins" : ""));
            TableWorld world;
            const engine::JournalEntry entry = world.Journal(read);
            ASSERT_FALSE(entry.Empty());
            insert(rows[0]);
            entry.Stored(1);
            if (c.noted) entry.Writing(1, -1, twins ? 1 : 0);
            if (c.inserted) insert(rows[1]);
            if (c.marked) entry.Stored(2);
            world.Start(world.engine);
            EXPECT_EQ(TableUsers(), expected);
        }
    }
}

// The note as the writer leaves it: the table refuses a read's second row, whose record gives
// the same row as the first, and the program ends while it waits; the next start stores it.
TEST(HistoryKill, TheWritersNoteOfARowLikeTheOneBefore) {
    TableWorld world;
    ASSERT_FALSE(world.Journal({{Access(101, 1)}, {Access(101, 1)}}).Empty());
    QSqlQuery refuse(Mod_Database::MainConnection());
    ASSERT_TRUE(
        refuse.exec("CREATE TRIGGER Refuse BEFORE INSERT ON History WHEN (SELECT "
                    "COUNT(*) FROM History) >= 1 BEGIN SELECT RAISE(ABORT, 'full'); END"));
    {
        EventEngine killed(world.event, world.view, world.panels, world.clock, world.site);
        world.Start(killed, false);
        EXPECT_TRUE(killed.History().Waiting());
    }
    EXPECT_EQ(TableUsers(), (std::map<std::string, int>{{"00000101", 1}}));
    ASSERT_TRUE(refuse.exec("DROP TRIGGER Refuse"));
    world.Start(world.engine);
    // With the outage's own "History Error", which waited as the record did, and the
    // "History Restored" that closes it.
    EXPECT_EQ(TableUsers(), (std::map<std::string, int>{{"", 2}, {"00000101", 2}}));
    // What is left keeps the read for the terminal's next read, all stored.
    EXPECT_TRUE(QDir(ProgramFolder::Join(world.folder.path(), "History/Journal"))
                    .entryList({"0000000000001-*.jnl"}, QDir::Files)
                    .isEmpty());
}

// A record whose date or time is no moment is not filed under a name that is no date: its
// line goes to the error log, where the records the polling cannot place go.
TEST(HistoryKill, RecordsThatCannotBeRecords) {
    managertest::EngineWorld world;
    std::vector<ReadAccess> read;
    for (const auto& [year, month, day, hour] :
         {std::array{2026, 13, 17, 8}, std::array{2026, 12, 45, 8}, std::array{-5, 12, 17, 8},
          std::array{2026, 12, 17, 99}, std::array{8, 0, 0, 8}, std::array{2019, 9, 27, 8}}) {
        AccessRecord r = Access(200 + static_cast<int>(read.size()), 0);
        r.year = year, r.month = month, r.day = day, r.hour = hour;
        read.push_back({r});
    }
    ASSERT_FALSE(RecordJournal(ProgramFolder::Join(world.folder.path(), "History/Journal"), 1)
                     .Write(read)
                     .Empty());
    world.AddController(2, "Gate 2");
    StoreWhatTheLastRunLeft(world);
    EXPECT_EQ(QDir(ProgramFolder::Join(world.folder.path(), "History"))
                  .entryList({"H*"}, QDir::Files | QDir::Dirs),
              QStringList({"H2019-09-27.TXT"}));
    const QString log = world.ErrorLog();
    EXPECT_EQ(log.count("its date or time is no moment"), 5);
    for (const char* user : {"00000200", "00000201", "00000202", "00000203", "00000204"})
        EXPECT_TRUE(log.contains(user)) << user;
    EXPECT_EQ(DayFileUsers(world.File("History/H2019-09-27.TXT")).size(), 1u);
}

// The killed program, run as a child of the test below: it polls its controller once and then
// never runs its window events again, so what the visit read stays in its hand-over until the
// kill comes.
TEST(KilledChild, Child) {
    const QByteArray folder = qgetenv("PORTORA_JOURNAL_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "run by Kill/KilledProgram.AcknowledgedRecordsSurvive";
    managertest::EngineWorld world;
    ProgramFolder::Set(QString::fromLocal8Bit(folder));
    ::Setup().ISCommTypeTcpIp = 0;
    ::Setup().TimeSetOff = 1;
    // One terminal per port given: machine 60 + k at 127.0.0.(96 + k).
    const QList<QByteArray> ports = qgetenv("PORTORA_JOURNAL_CHILD_PORT").split(',');
    for (int k = 1; k <= static_cast<int>(ports.size()); ++k) {
        world.AddController(k, QString("Gate %1").arg(k));
        site::Controllers().ID[k] = QString::number(60 + k);
        device::TRV9QPC1().Create(k);
        QString address = QString("127.0.0.%1").arg(96 + k);
        ASSERT_TRUE(
            device::TRV9QPC1().Element(k)->ConnectTcpip(60 + k, address, ports[k - 1].toInt(), 7));
    }
    switches::PollingEnabled() = 1;
    PollingLoop loop(world.engine, nullptr, world.state, world.jobs);
    // During an outage the records are applied, and wait for a history that cannot take them.
    const bool outage = qEnvironmentVariableIsSet("PORTORA_JOURNAL_CHILD_OUTAGE");
    loop.PassWaitMs = outage ? -1 : 0;
    loop.RunPass();
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

class KilledProgram : public ::testing::TestWithParam<bool> {};

// Killed right after the reads (their records only in the journal), or while the history
// cannot take them (a folder in place of the day file): the next start stores each once.
TEST_P(KilledProgram, AcknowledgedRecordsSurvive) {
    const bool outage = GetParam();
    constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00 at the terminal
    constexpr int kAccess = 300, kSystem = 20;
    QTemporaryDir folder;
    const QString day_file = folder.path() + "/History/H2019-09-27.TXT";
    // The day of the program's clock, whose file takes the outage's own notice.
    const QString today_file = folder.path() + "/History/H2019-09-28.TXT";
    if (outage) {
        ASSERT_TRUE(QDir().mkpath(day_file));
        ASSERT_TRUE(QDir().mkpath(today_file));
    }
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
    if (outage) env.insert("PORTORA_JOURNAL_CHILD_OUTAGE", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KilledChild.Child"});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Killed right after the reads: the terminal has dropped every record, and they are in the
    // journal only.
    const QString journal = folder.path() + "/History/Journal";
    QElapsedTimer clock;
    clock.start();
    // During the outage: once every record and the outage's notice wait in the spools of their
    // days, their entries gone.
    const auto kept = [&] {
        if (!outage) return QDir(journal).entryList({"*.jnl"}, QDir::Files).size() >= 3;
        return QDir(journal).entryList({"*.jnl"}, QDir::Files).isEmpty() &&
               QDir(journal).entryList({"*.wait"}, QDir::Files) ==
                   QStringList({"H2019-09-27.wait", "H2019-09-28.wait"});
    };
    while (clock.elapsed() < 20000 &&
           (terminal.device.UnreadAccess() != 0 || terminal.device.UnreadSuper() != 0 || !kept()))
        QTest::qWait(5);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(5000));
    ASSERT_EQ(terminal.device.UnreadAccess(), 0u);
    ASSERT_EQ(terminal.device.UnreadSuper(), 0u);
    if (outage) {
        EXPECT_TRUE(QFileInfo(day_file).isDir());
        ASSERT_TRUE(QDir().rmdir(day_file));
        ASSERT_TRUE(QDir().rmdir(today_file));
    }
    ASSERT_FALSE(QFile::exists(day_file)) << "stored before the kill: nothing was at risk";

    // The next start.
    managertest::EngineWorld world;
    ProgramFolder::Set(folder.path());
    world.AddController(1, "Gate 1");
    StoreWhatTheLastRunLeft(world);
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
    EXPECT_TRUE(QDir(journal).entryList({"*.wait"}, QDir::Files).isEmpty());
    if (outage) {
        QFile today(today_file);
        ASSERT_TRUE(today.open(QIODevice::ReadOnly));
        const QByteArray told = today.readAll();
        EXPECT_EQ(told.count(",History Error,"), 1) << "the killed run's own notice";
        EXPECT_EQ(told.count(",History Restored,"), 1) << "the outage it opened closed";
    }
    ProgramFolder::Set({});
}

// The lines of management records in a day file.
int SystemLines(const QByteArray& bytes) {
    int n = 0;
    for (const QByteArray& line : bytes.split('\n'))
        if (line.startsWith("\"SYS")) ++n;
    return n;
}

// Killed the instant a terminal has taken the acknowledgement of a read, twenty times, while a
// second terminal is read beside it; each start stores what the last run left, then polls.
// Every acknowledged record of both terminals is stored exactly once: a read the second
// terminal was never told of is sent again, and is not stored again. Reads of a backlog are
// journalled in several pieces; in odd rounds the first acknowledgement is a management log's.
TEST(KilledAtTheAcknowledgement, NothingAcknowledgedIsLost) {
    constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00 at the terminal
    constexpr int kRounds = 20;
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("History"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("SystemSetup"));
    const QString day_file = folder.path() + "/History/H2019-09-27.TXT";
    managertest::FakeController first(61, "127.0.0.97", 7), second(62, "127.0.0.98", 7);
    std::atomic<pid_t> child_pid{0};
    first.device.OnAcknowledgement([&](uint32_t count) {
        if (const pid_t pid = child_pid.load(); count > 0 && pid > 0) ::kill(pid, SIGKILL);
    });
    uint32_t second_of_day = 8 * 3600;
    int first_access = 0, second_access = 0, first_system = 0;
    auto add_access = [&](managertest::FakeController& t, int base, int& added, int n) {
        for (int i = 0; i < n; ++i)
            t.device.AddAccessRecord(
                managertest::AccessRecord(kDayStart + second_of_day++, base + added++, 1));
    };
    // Each user once at most, and every acknowledged one: those before the terminal's mark.
    const auto check = [&](const QByteArray& bytes, bool all) {
        int stored_first = 0, stored_second = 0;
        for (const auto& [user, times] : DayFileUsers(bytes)) {
            const int id = QByteArray(user).replace('"', "").toInt();
            EXPECT_EQ(times, 1) << id;
            ++(id >= 200000 ? stored_second : stored_first);
        }
        if (!all) return;
        EXPECT_EQ(stored_first, first_access - static_cast<int>(first.device.UnreadAccess()));
        EXPECT_EQ(SystemLines(bytes), first_system - static_cast<int>(first.device.UnreadSuper()));
        // The last run may have journalled a read the second terminal was not told of: stored,
        // and still on the terminal.
        const int acknowledged = second_access - static_cast<int>(second.device.UnreadAccess());
        EXPECT_GE(stored_second, acknowledged);
        EXPECT_LE(stored_second, second_access);
    };
    const auto day = [&] {
        QFile f(day_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const int backlog = round % 5 == 4 ? 600 : 40 + 7 * round;
        if (round % 2 == 0) {
            add_access(first, 100000, first_access, backlog);
        } else {
            for (int i = 0; i < 30; ++i, ++first_system) {
                fake::Bytes r(12, 0);
                const uint32_t seconds = kDayStart + second_of_day++, code = 49u << 1;
                for (int b = 0; b < 4; ++b) {
                    r[b] = static_cast<uint8_t>(seconds >> (8 * b));
                    r[8 + b] = static_cast<uint8_t>(code >> (8 * b));
                }
                first.device.AddSuperRecord(r);
            }
        }
        add_access(second, 200000, second_access, backlog / 2);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PORTORA_JOURNAL_CHILD_FOLDER", folder.path());
        env.insert("PORTORA_JOURNAL_CHILD_PORT", QString("%1,%2").arg(first.port).arg(second.port));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KilledChild.Child"});
        ASSERT_TRUE(child.waitForStarted(5000));
        child_pid = static_cast<pid_t>(child.processId());
        ASSERT_TRUE(child.waitForFinished(60000)) << "no acknowledgement came";
        child_pid = 0;
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        check(day(), false);
        if (::testing::Test::HasFailure()) break;
    }
    first.device.OnAcknowledgement({});

    // The last start.
    managertest::EngineWorld world;
    ProgramFolder::Set(folder.path());
    world.AddController(1, "Gate 1");
    world.AddController(2, "Gate 2");
    StoreWhatTheLastRunLeft(world);
    ProgramFolder::Set({});
    check(day(), true);
}

INSTANTIATE_TEST_SUITE_P(Kill, KilledProgram, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "DuringAnOutage" : "AfterTheReads";
});

}  // namespace
