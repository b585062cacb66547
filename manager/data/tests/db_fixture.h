// The main database for one test: a fresh SQLite file in a temporary program folder, or the
// PostgreSQL server that scripts/test.sh starts (reached through its ODBC driver, as
// DatabaseType 2), emptied and given the schema again. PostgreSQL tests skip when the
// server's variables are absent.
#pragma once

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cstdlib>

#include "config/setup_config.h"
#include "data/mod_database.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

using managertest::Backend;
using managertest::BackendName;

// The tables dropped before the schema is created again on PostgreSQL. A table added to the schema
// belongs here too, or the next test meets the one left by the test before.
inline const QStringList kTables = {QStringLiteral("SetupTcpip"), QStringLiteral("SetupSerial"),
                                    QStringLiteral("Holidays"),   QStringLiteral("Timezone"),
                                    QStringLiteral("Member"),     QStringLiteral("History"),
                                    QStringLiteral("doorgroup")};

class DatabaseTest : public managertest::ProgramFolderTest,
                     public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Saved before the first early return, because GoogleTest runs TearDown even when SetUp
        // skips or fails, and TearDown writes this copy back.
        saved_ = ::Setup();
        SetupConfig& c = ::Setup();
        c.INTER = QStringLiteral("0");
        if (GetParam() == Backend::Sqlite) {
            MakeFolder(QStringLiteral("Database"));
            WriteFile(QStringLiteral("Database/Database.MDB"), {});
        } else if (!managertest::PostgresAvailable()) {
            GTEST_SKIP() << "no PostgreSQL server";
        }
        managertest::UseBackend(GetParam(), c);
        ASSERT_TRUE(Mod_Database::fnc_DBConnect()) << Shown();
        if (GetParam() == Backend::Postgres) {
            // The server's tables outlive a test, whereas the SQLite file starts empty in its own
            // folder and needs no dropping.
            for (const QString& t : kTables) Exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        }
        const QStringList schema = managertest::SchemaStatements();
        // Stops here when no statements were found, since the tests would otherwise fail later on
        // missing tables.
        ASSERT_FALSE(schema.isEmpty());
        for (const QString& s : schema) Exec(s);
    }

    void TearDown() override {
        Mod_Database::fnc_DBClose();
        ::Setup() = saved_;
        ProgramFolderTest::TearDown();
    }

    // An ASSERT in here returns from Exec alone, so the caller carries on with its next line. The
    // failure still counts as fatal, and after one in SetUp the test body is not run. Values bind
    // by position, the first placeholder being 0.
    void Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(q.prepare(sql))
            << sql.toStdString() << ": " << q.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    // Every row of the query, each as its values' texts ("<null>" for Null).
    std::vector<QStringList> Rows(const QString& sql) {
        std::vector<QStringList> rows;
        QSqlQuery q(Mod_Database::MainConnection());
        if (!q.exec(sql)) {
            // Records a failure as well as returning no rows, so a test that expects an empty
            // result cannot pass on a broken query.
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return rows;
        }
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) {
                // Null is tested first because its toString() is an empty string and would look
                // like an empty text.
                row << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Makes inserts whose `column` is "boom" fail, to see a writer fail half-way.
    void FailInsertsOf(const QString& table, const QString& column) {
        // Both ways raise a database error on the insert, and a Null in the column passes in both.
        // The PostgreSQL constraint also checks rows already present and later updates, so the
        // table must not hold "boom" beforehand.
        if (GetParam() == Backend::Sqlite) {
            Exec(QStringLiteral("CREATE TRIGGER boom BEFORE INSERT ON %1 WHEN NEW.%2 = 'boom' "
                                "BEGIN SELECT RAISE(ABORT, 'boom'); END")
                     .arg(table, column));
        } else {
            Exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT boom CHECK (%2 <> 'boom')")
                     .arg(table, column));
        }
    }

    std::string Shown() const {
        std::string all;
        for (const MessageRequest& r : boxes.shown) all += r.text.toStdString() + "\n";
        return all;
    }
    QString LastShown() const { return boxes.shown.empty() ? QString() : boxes.shown.back().text; }

    SetupConfig saved_;
};

// Use once per suite derived from DatabaseTest, whose tests are written with TEST_P; each then
// runs once for each backend.
#define INSTANTIATE_BACKENDS(suite)           \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, \
                             ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName)
