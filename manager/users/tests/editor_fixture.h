// The user editor's tests: a program folder, a main database on SQLite or on the PostgreSQL
// server (Member made afresh), recorded message boxes, and helpers to store users and read
// their Member rows back.
#pragma once

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>
#include <map>

#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace editortest {

using managertest::Backend;
using managertest::BackendName;

class EditorTest : public managertest::ProgramFolderTest,
                   public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (GetParam() == Backend::Postgres && !managertest::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(managertest::ConnectWithFreshTables(GetParam(), dir.path(), {"Member"}));
    }
    void TearDown() override {
        Mod_Database::fnc_DBClose();
        ProgramFolderTest::TearDown();
    }

    void Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // Appends a user as the table's writers store it, every column at its Null reading, then
    // the given fields.
    int AddUser(const QString& userID, const std::map<QString, QString>& fields = {}) {
        const int n = Mod_Database::fnc_AddUserEntry();
        members::UserTable& t = members::Users();
        for (const members::MemberColumn& c : members::kMember)
            (t.*c.field)[n] = QString::fromLatin1(c.when_null ? c.when_null : "");
        t.UserID[n] = userID;
        t.FirstName[n] = QStringLiteral("User");
        t.LastName[n] = userID;
        t.DisplayName[n] = QStringLiteral("User ") + userID;
        for (const auto& [name, value] : fields) Field(name)[n] = value;
        EXPECT_TRUE(Mod_Database::fnc_WriteUser(0, n, QString()));
        return n;
    }
    static members::UserTable::Column& Field(const QString& name) {
        if (name == QLatin1String("DisplayName")) return members::Users().DisplayName;
        for (const members::MemberColumn& c : members::kMember)
            if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return members::Users().*c.field;
        ADD_FAILURE() << "no column " << name.toStdString();
        return members::Users().DisplayName;
    }
    // The Member row of the UserID, column name (as the table names it) to text; empty when
    // there is none.
    std::map<QString, QString> Row(const QString& userID) const {
        QSqlQuery q(Mod_Database::MainConnection());
        q.prepare(QStringLiteral("SELECT * FROM Member WHERE UserID = ?"));
        q.bindValue(0, userID);
        std::map<QString, QString> row;
        if (q.exec() && q.next()) {
            for (int c = 0; c < q.record().count(); ++c) {
                QString name = q.record().fieldName(c);
                for (const members::MemberColumn& m : members::kMember)
                    if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
                        name = QLatin1String(m.name);
                row[name] = q.value(c).toString();
            }
        }
        return row;
    }
    int MemberRows() const {
        QSqlQuery q(Mod_Database::MainConnection());
        return q.exec(QStringLiteral("SELECT count(*) FROM Member")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    }
    // Member refuses a second row with the same card: a write the table does not know about.
    void RefuseDuplicateCards() {
        Exec(QStringLiteral("CREATE UNIQUE INDEX Member_Card ON Member (CardID)"));
    }
};

}  // namespace editortest
