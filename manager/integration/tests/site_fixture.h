// The site jobs' world: the engine's world (program folder, event lists, a fixed clock), two
// fake controllers reached through the real device control and SDK ("Door A", machine 1 on
// 127.0.0.2; "Door B", machine 2 on 127.0.0.3) behind a ping layer that answers per address,
// and, when the test command runs PostgreSQL, a second database on it standing for the site's
// own, reached by the connection text the program builds for "SQL SERVER" (a test-local
// odbcinst.ini names the PostgreSQL driver so; the port comes from PGPORT).
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <vector>

#include "config/mod_languagetable.h"
#include "config/mod_pingtest.h"
#include "config/setup_keys.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "integration/vm_database.h"
#include "platform/ini_file.h"
#include "testing/database_backends.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"

namespace sitetest {

inline QString Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

// ODBCSYSINI for the whole process: the PostgreSQL driver also under the name "SQL SERVER".
inline void RegisterSqlServerName() {
    static QTemporaryDir dir;
    static bool done = false;
    if (done) return;
    done = true;
    std::string driver = platform::IniRead("/etc/odbcinst.ini", "PostgreSQL Unicode", "Driver");
    if (driver.empty()) driver = "psqlodbcw.so";
    QFile ini(dir.filePath(QStringLiteral("odbcinst.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[SQL SERVER]\nDriver=" + driver + "\n[PostgreSQL Unicode]\nDriver=" + driver + "\n")
                  .c_str());
    ini.close();
    ::setenv("ODBCSYSINI", dir.path().toLocal8Bit().constData(), 1);
}

// The site's tables as its own software keeps them, every column text.
inline const char* const kSiteTables[] = {
    "CREATE TABLE tb_door_view (member_id VARCHAR(20), mobile_id VARCHAR(20), control_num "
    "VARCHAR(10), ip VARCHAR(40), nm VARCHAR(40), state VARCHAR(4), udtdate VARCHAR(30), "
    "door_name VARCHAR(40))",
    "CREATE TABLE tb_door_del (member_id VARCHAR(20), mobile_id VARCHAR(20), control_num "
    "VARCHAR(10), ip VARCHAR(40), nm VARCHAR(40), state VARCHAR(4), udtdate VARCHAR(30))",
    "CREATE TABLE member (UserID VARCHAR(8), CardID VARCHAR(10))",
    "CREATE TABLE vQuenbydoor (d_gisu VARCHAR(10), d_userid VARCHAR(20), d_cardno VARCHAR(20), "
    "d_name VARCHAR(40), d_state VARCHAR(4), d_flag VARCHAR(4), d_dbflag VARCHAR(4), d_type "
    "VARCHAR(4), d_date VARCHAR(20), d_time VARCHAR(20), d_udtdate VARCHAR(30), d_regdate "
    "VARCHAR(30))",
    "CREATE TABLE History (EventType VARCHAR(10), Eventdate VARCHAR(20), EventTime VARCHAR(20), "
    "EventPlace VARCHAR(80), EventName VARCHAR(40), EventUserID VARCHAR(20), EventUserName "
    "VARCHAR(40), EventUserDept VARCHAR(40), EventDoorMode VARCHAR(40), EventDoorState "
    "VARCHAR(40), EventFunKeyName VARCHAR(40), EventDesc VARCHAR(120))",
};

class SiteTest : public ::testing::Test {
  protected:
    static constexpr uint16_t kAcquire = 0x102, kRelease = 0x101, kSetEnroll = 0x104,
                              kDelete = 0x107, kRestart = 0x510;

    void SetUp() override {
        previous_echo_ = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().EventLevelDisplay[3] = 1;
        Mod_Process::SiteClock() = [this] { return world.clock.now; };
        world.clock.now = QDateTime(QDate(2024, 5, 6), QTime(8, 50, 12));
        AddController(1, "Door A", 1, "127.0.0.2");
        AddController(2, "Door B", 2, "127.0.0.3");
    }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        Mod_PingTest::SetIcmpEchoer(previous_echo_);
        Mod_Process::SiteClock() = [] { return QDateTime::currentDateTime(); };
        if (QSqlDatabase::contains(kAdmin)) {
            QSqlDatabase::database(kAdmin, false).close();
            QSqlDatabase::removeDatabase(kAdmin);
        }
        site::Controllers() = {};
    }

    void AddController(int k, const QString& name, int id, const std::string& address) {
        site::ControllerTable& t = site::Controllers();
        controllers.push_back(std::make_unique<managertest::FakeController>(id, address));
        t.ControllerCount = static_cast<int16_t>(k);
        t.ControllerName[k] = name;
        t.ID[k] = QString::number(id);
        t.Address[k] = QString::fromStdString(address);
        t.Port[k] = QString::number(controllers.back()->port);
        t.Password[k] = QStringLiteral("0");
        device::TRV9QPC1().Create(k);
        QString connect_address = t.Address[k];
        ASSERT_TRUE(device::TRV9QPC1().Element(k)->ConnectTcpip(id, connect_address,
                                                                controllers.back()->port, 0));
    }
    fake::FakeDevice& Device(int k) { return controllers[size_t(k - 1)]->device; }
    managertest::FakeController& At(int k) { return *controllers[size_t(k - 1)]; }

    // Skips the test without the test command's PostgreSQL; else fresh site tables and the
    // program's connection text for them, by the site's own rule (port "0": none).
    void UseSiteDatabase() {
        if (!managertest::PostgresAvailable() || Env("PORTORA_PG_SITE_DATABASE").isEmpty())
            GTEST_SKIP() << "no PostgreSQL server";
        RegisterSqlServerName();
        ::setenv("PGPORT", std::getenv("PORTORA_PG_PORT"), 1);
        ::Setup().IntegrationConnectionText = IntegrationConnectionText(
            Env("PORTORA_PG_SERVER"), Env("PORTORA_PG_SITE_DATABASE"), Env("PORTORA_PG_USER"),
            Env("PORTORA_PG_PASSWORD"), QStringLiteral("0"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), kAdmin);
        db.setDatabaseName(::Setup().IntegrationConnectionText);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const char* table :
             {"tb_door_view", "tb_door_del", "member", "vQuenbydoor", "History"})
            Exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table));
        for (const char* create : kSiteTables) Exec(QLatin1String(create));
    }

    void Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(QSqlDatabase::database(kAdmin));
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Every row of a query, its fields joined with "|" (Null as "NULL").
    QStringList Rows(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(kAdmin));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            for (int c = 0; c < q.record().count(); ++c)
                fields << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
            rows << fields.join(u'|');
        }
        return rows;
    }
    // The routed events, oldest first, as "place|name|desc" (the system list holds them newest
    // first) and the current event's user fields.
    QStringList Events() {
        QStringList out;
        for (int r = world.system.topLevelItemCount() - 1; r >= 0; --r) {
            const QTreeWidgetItem* item = world.system.topLevelItem(r);
            out << item->text(1) + u'|' + item->text(2) + u'|' + item->text(3);
        }
        return out;
    }
    // An event name as the lists show it.
    static QString Shown(const char* name) {
        return Mod_LanguageTable::fnc_TranslateEventName(QLatin1String(name));
    }
    QStringList BoxTexts() const {
        QStringList out;
        for (const MessageRequest& r : world.boxes.shown) out << r.text;
        return out;
    }

    managertest::EngineWorld world;
    managertest::AnsweringEcho echo;
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;

  private:
    const QString kAdmin = QStringLiteral("site-admin");
    platform::IcmpEchoer* previous_echo_ = nullptr;
};

}  // namespace sitetest
