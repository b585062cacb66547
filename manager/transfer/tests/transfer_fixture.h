// Fake controllers on loopback addresses reached through the real device control and SDK, an
// SQLite main database and a program folder in a temporary folder, recorded message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

#include "config/message_box.h"
#include "config/mod_pingtest.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "testing/program_state_reset.h"
#include "testing/recorded_boxes.h"
#include "testing/schema_database.h"

namespace transfer_test {

using managertest::RecordedBoxes;
using Answering = managertest::AnsweringEcho;
using Controller = managertest::FakeController;

// Command codes at the terminal.
constexpr uint16_t kRelease = 0x101, kAcquire = 0x102, kGetEnroll = 0x103, kSetEnroll = 0x104,
                   kGetInfo = 0x105, kSetInfo = 0x106, kDelete = 0x107;

// The terminal's user-info word: zones of 9 bits, the mode bit, the class above.
inline uint32_t InfoWord(uint32_t zone1, uint32_t zone2, uint32_t mode, uint32_t userClass) {
    return zone1 | zone2 << 9 | mode << 18 | userClass << 19;
}

// Controllers 1..n are named "Door k", machine 70 + k, on 127.0.0.(70 + k).
class TransferTest : public ::testing::Test {
  protected:
    void StartControllers(int n) {
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(n, 70, 7, QStringLiteral("Door"), controllers));
    }
    // Fresh terminals, with the device's own handlers and no users.
    void RestartControllers(int n) {
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        StartControllers(n);
    }
    fake::FakeDevice& Device(int k) { return controllers[static_cast<size_t>(k - 1)]->device; }
    Controller& At(int k) { return *controllers[static_cast<size_t>(k - 1)]; }

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        managertest::ResetProgramState();
        ProgramFolder::Set(folder.path());
        previousBoxes = SetMessageBoxes(&boxes);
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ASSERT_TRUE(managertest::MakeSchemaDatabase(folder.path()));
        ASSERT_TRUE(Mod_Database::fnc_DBConnect());  // SQLite
    }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_Database::fnc_DBClose();
        SetMessageBoxes(previousBoxes);
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        site::Controllers() = {};
    }

    // Appends a user through the table and Member writers, with the given fields set.
    int AddUser(const QString& userID, const std::map<QString, QString>& fields = {}) {
        const int n = Mod_Database::fnc_AddUserEntry();
        members::UserTable& t = members::Users();
        for (const members::MemberColumn& c : members::kMember)
            (t.*c.field)[n] = QString::fromLatin1(c.when_null ? c.when_null : "");
        t.UserID[n] = userID;
        t.CardID[n] = QString();
        t.FacilityCode[n] = QString();
        t.DisplayName[n] = QStringLiteral("User ") + userID;
        for (const auto& [name, value] : fields) Field(name)[n] = value;
        EXPECT_TRUE(Mod_Database::fnc_WriteUser(0, n, QString()));
        return n;
    }
    static members::UserTable::Column& Field(const QString& name) {
        if (name == QLatin1String("DisplayName")) return members::Users().DisplayName;
        for (const members::MemberColumn& c : members::kMember)
            if (name == QLatin1String(c.name)) return members::Users().*c.field;
        ADD_FAILURE() << "no column " << name.toStdString();
        return members::Users().DisplayName;
    }
    // The Member row of the UserID: column name to text; empty when there is none.
    std::map<QString, QString> Row(const QString& userID) const {
        QSqlQuery q(Mod_Database::MainConnection());
        q.prepare(QStringLiteral("SELECT * FROM Member WHERE UserID = ?"));
        q.bindValue(0, userID);
        std::map<QString, QString> row;
        if (q.exec() && q.next())
            for (int c = 0; c < q.record().count(); ++c)
                row[q.record().fieldName(c)] = q.value(c).toString();
        return row;
    }
    int MemberRows() const {
        QSqlQuery q(Mod_Database::MainConnection());
        return q.exec(QStringLiteral("SELECT count(*) FROM Member")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    }
    // Everything the error log holds.
    QString ErrorLog() const {
        QString all;
        for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("err_*.txt")})) {
            QFile f(folder.filePath(name));
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    int ErrorLogEntries() const {
        return static_cast<int>(ErrorLog().count(QStringLiteral("Err Date")));
    }
    QString TemplatePath(const char* folderName, const QString& userID) const {
        return folder.path() + u'/' + QLatin1String(folderName) + u'/' + userID +
               QStringLiteral(".dat");
    }

    QTemporaryDir folder;
    RecordedBoxes boxes;
    Answering echo;
    MessageBoxes* previousBoxes = nullptr;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<Controller>> controllers;
};

}  // namespace transfer_test
