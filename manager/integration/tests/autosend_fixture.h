// The member auto-send's world: an engine with its clock, three fake terminals on loopback
// reached through the real device control, and the main database on SQLite or on the test
// command's PostgreSQL server, with Member and doorgroup rows written as a site's software
// writes them.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "engine/event_history.h"
#include "testing/database_backends.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/schema_database.h"

namespace autosend_test {

using managertest::Backend;

constexpr uint16_t kAcquire = 0x102, kSetEnroll = 0x104, kSetInfo = 0x106, kDelete = 0x107;

// NULL where a value is absent.
using Value = std::optional<QString>;

// One Member row for Add to insert. Every field but UserID has a default, so a test names just the
// fields it is about; License1 is the one that starts as NULL.
struct Member {
    explicit Member(QString id) : UserID(std::move(id)) {}

    QString UserID;
    Value CardID = QStringLiteral("0000012345");
    Value dataFlag = QStringLiteral("0");
    Value dbstate = QStringLiteral("0");
    Value rsstate = QStringLiteral("1");
    Value TelOffice = QStringLiteral("1");
    Value sendyn = QStringLiteral("111");
    Value License1;
    QString FirstName = QStringLiteral("Ann");
    QString CardType = QStringLiteral("0");
};

// The null variant still carries the string type, so the placeholder is bound as a typed NULL and
// not as an invalid value.
inline QVariant Sql(const Value& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString));
}

// The parameter picks the database branch in SetUp; the test bodies and the helpers below are the
// same for both backends.
class AutoSendTest : public ::testing::TestWithParam<Backend> {
  protected:
    // A skip or a failed assertion returns before the controllers are started. GoogleTest calls
    // TearDown even then, so TearDown has to cope with an empty `fakes` and a database that was
    // not opened.
    void SetUp() override {
        world = std::make_unique<managertest::EngineWorld>();
        world->clock.now = QDateTime(QDate(2024, 5, 6), QTime(8, 50, 12));
        ::Setup().ISCommTypeTcpIp = 1;
        // Pings are answered by `echo` from here on; the echoer that was in place is kept so that
        // TearDown can put it back.
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        if (GetParam() == Backend::Postgres) {
            if (!managertest::PostgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
            managertest::UseBackend(Backend::Postgres, ::Setup());
            ASSERT_TRUE(Mod_Database::fnc_DBConnect());
            // The server outlives the test, so tables left by an earlier one are dropped and built
            // again. The SQLite branch needs none of this, as its file lies in the folder of this
            // test's own world.
            for (const char* table : {"Member", "History", "doorgroup"})
                Exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table));
            // The tables come from the shared schema statements, so the columns are the program's
            // own; just the three tables dropped above are made.
            for (const QString& s : managertest::SchemaStatements())
                if (s.contains(QLatin1String("TABLE Member")) ||
                    s.contains(QLatin1String("TABLE History")) ||
                    s.contains(QLatin1String("TABLE doorgroup")))
                    Exec(s);
        } else {
            ASSERT_TRUE(managertest::MakeSchemaDatabase(world->folder.path()));
            ASSERT_TRUE(Mod_Database::fnc_DBConnect());
        }
        StartControllers();
    }
    // Undoes SetUp backwards: connections end before the fake terminals they lead to are
    // destroyed, and the world, whose folder holds the SQLite file, goes after the database is
    // closed.
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        fakes.clear();
        Mod_Database::fnc_DBClose();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
        world.reset();
    }

    // Three controllers named "Door k", machine 70 + k on 127.0.0.(70 + k), fresh each time.
    void StartControllers() {
        // A test may call this again midway, so old connections, fakes and table entries go first;
        // otherwise the new controllers would mix with the old ones.
        Mod_TQ7000::fnc_DisconnectAll();
        fakes.clear();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(3, 70, 0, QStringLiteral("Door"), fakes));
    }
    // Controllers count from 1 and the vector from 0, so Door 3 is fakes[2]; k must be 1 to 3.
    fake::FakeDevice& Device(int k) { return fakes[static_cast<size_t>(k - 1)]->device; }
    managertest::FakeController& At(int k) { return *fakes[static_cast<size_t>(k - 1)]; }

    // Values are bound by position, the first ? taking values[0]. A failed ASSERT leaves just this
    // function: the test is marked as failed, but its next statement still runs.
    void Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The bound list must keep the order of the column list. Department is the same for each row;
    // the fields held as Value go through Sql, so an absent one is stored as NULL.
    void Add(const Member& m) {
        Exec(QStringLiteral("INSERT INTO Member (UserID, FirstName, CardID, CardType, Department, "
                            "TelOffice, License1, dataFlag, dbstate, rsstate, sendyn) VALUES (?, "
                            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {m.UserID, m.FirstName, Sql(m.CardID), m.CardType, QStringLiteral("Sales"),
              Sql(m.TelOffice), Sql(m.License1), Sql(m.dataFlag), Sql(m.dbstate), Sql(m.rsstate),
              Sql(m.sendyn)});
    }
    void AddGroup(const QString& code, const QString& doors) {
        Exec(QStringLiteral("INSERT INTO doorgroup (dgcode, dgname, dgdata) VALUES (?, ?, ?)"),
             {code, QStringLiteral("group ") + code, doors});
    }
    // The Member rows of the UserID, each as (rsstate, srdate, srtime), "NULL" for NULL.
    std::vector<QStringList> States(const QString& userID) {
        QSqlQuery q(Mod_Database::MainConnection());
        // There is no ORDER BY, so when several rows share the UserID their order is up to the
        // database.
        q.prepare(QStringLiteral("SELECT rsstate, srdate, srtime FROM Member WHERE UserID = ?"));
        q.bindValue(0, userID);
        std::vector<QStringList> rows;
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList r;
            for (int c = 0; c < 3; ++c)
                r << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
            rows.push_back(r);
        }
        return rows;
    }
    // The event names the history holds.
    QStringList History() {
        QStringList names;
        // With type 0 the history is a text file for the day the test clock shows, so a test that
        // moves the clock to another date reads another file. A file that cannot be opened counts
        // as an empty history.
        if (::Setup().DatabaseType == 0) {
            QFile file(engine::DayFilePath(world->clock.now.date().toString(Qt::ISODate)));
            const QString text =
                file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            // The event name is the fifth comma-separated field, which section() counts as 4.
            for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                names << line.section(u',', 4, 4);
            return names;
        }
        QSqlQuery q(Mod_Database::MainConnection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT EventName FROM History")));
        while (q.next()) names << q.value(0).toString();
        return names;
    }

    std::unique_ptr<managertest::EngineWorld> world;
    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    // Controller k is at index k - 1. Each fake is held by pointer, so its address stays the same
    // when the vector grows.
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
};

}  // namespace autosend_test
