// The history's waiting spool read back from each state its file can be in: written by another
// run, cut or damaged anywhere, crafted, very large, or unwritable for a while. What it holds
// exists nowhere else, so every intact event is stored once and every loss is named.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/event_history.h"
#include "testing/engine_world.h"
#include "testing/special_file.h"

namespace {

using managertest::EngineWorld;

// A spool's bytes as its format is written down, worked out here and not by the queue: a header
// of eight 32-bit words in the machine's order (little-endian here) - "PWT1", where the first
// event not yet stored is (two words), the write under way (its event, two words, -1: none; the
// day file's end, two; rows alike, one) - then each event: its length in four bytes of the same
// order, then the name of its journal entry, its index there and its twelve texts as a data
// stream writes them: a text is its length in bytes (big-endian; 0xFFFFFFFF for a null text)
// and its UTF-16 characters, big-endian.
QByteArray Little(int32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i))));
    return b;
}

QByteArray Big(uint32_t v) {
    QByteArray b;
    for (int i = 3; i >= 0; --i) b.append(static_cast<char>(v >> (8 * i)));
    return b;
}

QByteArray Text(const QString& s) {
    if (s.isNull()) return Big(0xFFFFFFFF);
    QByteArray b = Big(static_cast<uint32_t>(s.size() * 2));
    for (const QChar c : s) {
        b.append(static_cast<char>(c.unicode() >> 8));
        b.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return b;
}

QByteArray Header(int32_t done = 32) {
    return Little(0x31545750) + Little(done) + Little(0) + Little(-1) + Little(-1) + Little(0) +
           Little(0) + Little(0);
}

QString User(int user);

EventRecord Access(int user, const QString& date = "2019-09-27", const QString& time = "08:00:00") {
    return {"ACC",     date,    time,     "Gate 1", "Granted", User(user),
            "Ann Lee", "Sales", "[Card]", "Close",  "F1-0",    "by CD"};
}

QByteArray SpoolEvent(const EventRecord& e, const QString& origin = {}, int32_t index = -1) {
    QByteArray body = Text(origin) + Big(static_cast<uint32_t>(index));
    for (const QString* t : {&e.EventType, &e.EventDate, &e.EventTime, &e.EventPlace, &e.EventName,
                             &e.EventUserID, &e.EventUserName, &e.EventUserDept, &e.EventDoorMode,
                             &e.EventDoorState, &e.EventFunKeyName, &e.EventDesc})
        body += Text(*t);
    return Little(static_cast<int32_t>(body.size())) + body;
}

// The users of a day file's whole lines, in their order.
std::vector<std::string> Users(const QByteArray& day_file) {
    std::vector<std::string> users;
    for (const QByteArray& line : day_file.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (line.endsWith("\"\r") && fields.size() == 12) users.push_back(fields[5].toStdString());
    }
    return users;
}

void Put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Retried as the polling does until nothing waits, for at most a minute.
bool Drain(engine::EventHistory& history) {
    QElapsedTimer clock;
    clock.start();
    while (!history.Retry() && clock.elapsed() < 60000) QTest::qWait(2);
    return !history.Waiting();
}

QString User(int user) {
    return QString("%1").arg(user, 8, 10, QChar('0'));
}

std::vector<std::string> Users(std::initializer_list<int> users) {
    std::vector<std::string> texts;
    for (const int u : users) texts.push_back(User(u).toStdString());
    return texts;
}

class Spools : public ::testing::Test {
  protected:
    QString Path(const QString& relative) const {
        return ProgramFolder::Join(world.folder.path(), relative);
    }
    QString SpoolPath(const QString& date = "2019-09-27") const {
        return Path("History/Journal/H" + date + ".wait");
    }
    bool Block(const QString& date = "2019-09-27") {
        return QDir().mkpath(Path("History/H" + date + ".TXT"));
    }
    bool Unblock(const QString& date = "2019-09-27") {
        return QDir().rmdir(Path("History/H" + date + ".TXT"));
    }

    EngineWorld world;
};

// What the queue writes is the format above, byte for byte: a spool an earlier version of the
// program left is read by this one.
TEST_F(Spools, ASpoolByteForByte) {
    ASSERT_TRUE(Block());
    {
        engine::EventHistory history(world.site);
        history.History_Save(Access(1));
        EventRecord nulls = Access(2);
        nulls.EventDesc = QString();
        history.History_Save(nulls);
    }
    EventRecord nulls = Access(2);
    nulls.EventDesc = QString();
    QFile f(SpoolPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), (Header() + SpoolEvent(Access(1)) + SpoolEvent(nulls)).toHex());
}

// Damage of each kind, at several places: every event it did not touch is stored once, in its
// order, and so is the event saved after the start (behind them); the loss is named in the error
// log, and only a last event cut short (its journal entry still holds it) goes unnamed.
TEST(SpoolDamage, LosesOnlyWhatItTouches) {
    constexpr int kEvents = 60;
    QByteArray clean = Header();
    std::vector<std::pair<int, int>> spans;  // each event's bytes
    for (int i = 0; i < kEvents; ++i) {
        EventRecord e = Access(1000 + i);
        e.EventUserName = QString(i % 7 * 5, QChar('a' + i % 26));  // lengths vary
        const int at = static_cast<int>(clean.size());
        clean += SpoolEvent(e, "0000000000001-0000000001.jnl", i);
        spans.emplace_back(at, static_cast<int>(clean.size()));
    }
    const int end = static_cast<int>(clean.size());
    const auto zeros = [&](int from, int to) {
        return [from, to](QByteArray b) {
            b.replace(from, to - from, QByteArray(to - from, '\0'));
            return b;
        };
    };
    const auto cut = [](int at) { return [at](QByteArray b) { return b.left(at); }; };
    struct Case {
        const char* what;
        std::function<QByteArray(QByteArray)> damage;
        int from, to;  // the bytes of the original spool that are damaged
        bool named;
        bool aside = false;  // set aside: nothing is an event
    };
    const int middle = spans[kEvents / 2].first;
    const std::vector<Case> cases = {
        {"a torn block in the middle", zeros(1024, 1536), 1024, 1536, true},
        {"a torn block at an event's start", zeros(middle, middle + 512), middle, middle + 512,
         true},
        {"a torn block inside an event", zeros(middle + 37, middle + 549), middle + 37,
         middle + 549, true},
        {"a torn block over the end", zeros(end - 300, end), end - 300, end, true},
        {"zeros inside the first event", zeros(spans[0].first + 10, spans[0].first + 74),
         spans[0].first + 10, spans[0].first + 74, true},
        {"zeros over the header and the first events", zeros(0, 512), 32, 512, true},
        {"cut inside the header", cut(20), 0, end, true, true},
        {"cut in the last event", cut(spans.back().first + 30), spans.back().first, end, false},
        {"cut in the last event's length", cut(spans.back().first + 2), spans.back().first, end,
         false},
        {"a record whose text is no event",
         [&](QByteArray b) { return b.insert(spans[10].second, Little(8) + "notevent"); },
         spans[10].second, spans[10].second, true},
        {"a length of 0", [&](QByteArray b) { return b.replace(spans[20].first, 4, Little(0)); },
         spans[20].first, spans[20].second, true},
        {"a length past the end",
         [&](QByteArray b) { return b.replace(spans[20].first, 4, Little(0x7FFFFFFF)); },
         spans[20].first, spans[20].second, true},
        {"a length one too long",
         [&](QByteArray b) {
             return b.replace(spans[20].first, 4,
                              Little(spans[20].second - spans[20].first - 4 + 1));
         },
         spans[20].first, spans[20].second, true},
        {"garbage over three events",
         [&](QByteArray b) {
             return b.replace(spans[5].first + 3, 300, QByteArray(300, static_cast<char>(0xAB)));
         },
         spans[5].first + 3, spans[5].first + 303, true},
        {"no spool at all", [](QByteArray) { return QByteArray(5000, 'x'); }, 0, end, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld world;
        const QString spool =
            ProgramFolder::Join(world.folder.path(), "History/Journal/H2019-09-27.wait");
        Put(spool, c.damage(clean));
        engine::EventHistory next(world.site);
        next.History_Save(Access(9999));
        EXPECT_TRUE(Drain(next));
        std::vector<std::string> expected;
        for (int i = 0; i < kEvents; ++i)
            if (spans[i].second <= c.from || spans[i].first >= c.to || (c.from == c.to))
                if (!c.aside) expected.push_back(User(1000 + i).toStdString());
        expected.push_back("00009999");
        EXPECT_EQ(Users(world.File("History/H2019-09-27.TXT")), expected);
        EXPECT_EQ(world.ErrorLog().contains("H2019-09-27.wait"), c.named)
            << world.ErrorLog().toStdString();
        EXPECT_EQ(QFile::exists(spool + ".unreadable"), c.aside);
        EXPECT_FALSE(QFile::exists(spool));
    }
}

// Events whose texts are no event of the spool's day are refused, each with one line in the
// error log: none names a day file of its own, none goes into another day's file.
TEST_F(Spools, EventsThatAreNoEventsAreRefusedOneLineEach) {
    const QString day = "2026-12-17";
    QByteArray bytes = Header() + SpoolEvent(Access(1, day));
    for (const auto& [date, time] : {std::pair<QString, QString>{"2026-99-99", "08:00:00"},
                                     {"", "08:00:00"},
                                     {QString(), "08:00:00"},
                                     {"2026-12-17/../../x", "08:00:00"},
                                     {day, "99:99:99"},
                                     {day, QString()},
                                     {"2026-12-18", "08:00:00"}})
        bytes += SpoolEvent(Access(2, date, time));
    bytes += SpoolEvent(Access(3, day));
    Put(SpoolPath(day), bytes);
    engine::EventHistory next(world.site);
    EXPECT_TRUE(Drain(next));
    EXPECT_EQ(QDir(Path("History")).entryList({"H*"}, QDir::Files | QDir::Dirs),
              QStringList({"H2026-12-17.TXT"}));
    EXPECT_EQ(Users(world.File("History/H2026-12-17.TXT")), Users({1, 3}));
    EXPECT_EQ(world.ErrorLog().count("not stored in the history"), 7)
        << world.ErrorLog().toStdString();
    EXPECT_EQ(world.ErrorLog().count("00000002"), 7);
}

// A run ended during an outage: the next one that stores what it left closes the outage, in the
// error log and with "History Restored".
TEST_F(Spools, TheOutageAnEarlierRunOpenedIsClosed) {
    ASSERT_TRUE(Block());
    {
        engine::EventHistory first(world.site);
        first.History_Save(Access(1));
        first.History_Save(Access(2));
        const auto notices = first.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].name, "History Error");
    }
    ASSERT_TRUE(Unblock());
    engine::EventHistory next(world.site);
    EXPECT_TRUE(Drain(next));
    EXPECT_EQ(Users(world.File("History/H2019-09-27.TXT")), Users({1, 2}));
    const auto notices = next.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].name, "History Restored");
    EXPECT_EQ(world.ErrorLog().count("the history is written again"), 1);
}

// A spool that cannot be written while its events go to the day file (its marks refused): no
// event is written whose mark cannot follow, so that a next start stores none twice.
TEST_F(Spools, ASpoolThatCannotBeMarkedStoresNothingTwice) {
    ASSERT_TRUE(Block());
    std::optional<engine::EventHistory> first;
    first.emplace(world.site);
    for (int i = 1; i <= 3; ++i) first->History_Save(Access(i));
    if (!managertest::SetImmutable(SpoolPath(), true)) GTEST_SKIP() << "no immutable files here";
    struct Writable {
        QString path;
        ~Writable() { managertest::SetImmutable(path, false); }
    } writable{SpoolPath()};
    ASSERT_TRUE(Unblock());
    // Tried: the day file is opened for the first event, whose note in the spool is refused.
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(Path("History/H2019-09-27.TXT")) && clock.elapsed() < 30000) {
        first->Retry();
        QTest::qWait(20);
    }
    first->Retry();
    EXPECT_TRUE(first->Waiting());
    ASSERT_TRUE(managertest::SetImmutable(SpoolPath(), false));
    EXPECT_TRUE(Drain(*first));
    first.reset();
    engine::EventHistory next(world.site);
    EXPECT_TRUE(Drain(next));
    EXPECT_EQ(Users(world.File("History/H2019-09-27.TXT")), Users({1, 2, 3}));
}

// A spool that cannot take events for a while: they wait in memory meanwhile, and move to it
// once it can, ahead of later ones; told once each way.
TEST_F(Spools, ASpoolThatCannotBeWrittenForAWhile) {
    ASSERT_TRUE(Block());
    engine::EventHistory history(world.site);
    history.History_Save(Access(1));
    const QFileInfo spool(SpoolPath());
    if (!managertest::SetImmutable(SpoolPath(), true)) GTEST_SKIP() << "no immutable files here";
    struct Writable {
        QString path;
        ~Writable() { managertest::SetImmutable(path, false); }
    } writable{SpoolPath()};
    const qint64 size = QFileInfo(SpoolPath()).size();
    for (int i = 2; i <= 10; ++i) history.History_Save(Access(i));
    history.Retry();
    EXPECT_EQ(QFileInfo(SpoolPath()).size(), size);
    ASSERT_TRUE(managertest::SetImmutable(SpoolPath(), false));
    // Within a second or so the spool is tried again: what waited goes there, and later events
    // follow it.
    QElapsedTimer clock;
    clock.start();
    int next = 11;
    while (QFileInfo(SpoolPath()).size() < size + 9 * (size - 32) && clock.elapsed() < 30000) {
        history.Retry();
        QTest::qWait(20);
    }
    for (; next <= 20; ++next) history.History_Save(Access(next));
    EXPECT_EQ(QFileInfo(SpoolPath()).size(), 32 + 20 * (size - 32));
    EXPECT_EQ(world.ErrorLog().count("that wait are kept in memory"), 1);
    EXPECT_EQ(world.ErrorLog().count("can be written again"), 1);
    ASSERT_TRUE(Unblock());
    EXPECT_TRUE(Drain(history));
    std::vector<std::string> all;
    for (int i = 1; i <= 20; ++i) all.push_back(User(i).toStdString());
    EXPECT_EQ(Users(world.File("History/H2019-09-27.TXT")), all);
}

// A spool of 100 MB of tiny events, or of tiny records that are no events, is read a while at a
// time: no call of the history holds the window's thread for long, and new events of its day go
// on after it once it has been read.
TEST_F(Spools, ALargeSpoolIsReadAWhileAtATime) {
    ASSERT_TRUE(Block());
    const EventRecord tiny = {"ACC", "2019-09-27", "08:00:00", {}, {}, {}, {}, {}, {}, {}, {}, {}};
    const std::pair<const char*, QByteArray> records[] = {
        {"tiny events", SpoolEvent(tiny)},
        {"tiny records that are no events", Little(8) + "notevent"},
    };
    int user = 0;
    for (const auto& [what, one] : records) {
        SCOPED_TRACE(what);
        const QString path = SpoolPath();
        {
            QFile f(path);
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(Header());
            const QByteArray block = one.repeated(4096);
            while (f.size() < (100 << 20)) ASSERT_EQ(f.write(block), block.size());
        }
        const qint64 size = QFileInfo(path).size();
        engine::EventHistory history(world.site);
        QElapsedTimer clock, call;
        clock.start();
        qint64 longest = 0;
        while (QFileInfo(path).size() == size && clock.elapsed() < 120000) {
            call.start();
            history.History_Save(Access(++user));
            history.Retry();
            longest = std::max(longest, call.elapsed());
            QTest::qWait(1);
        }
        EXPECT_NE(QFileInfo(path).size(), size) << "its day's events go after it";
        // The reading goes in slices of a few tens of milliseconds; a busy machine stretches one.
        EXPECT_LT(longest, 2000);
    }
    EXPECT_EQ(world.ErrorLog().count("are no events"), 1) << "the records that are no events";
}

}  // namespace
