// A program folder with its History folder and main database, on one of the history's three
// homes: day files, the table History on SQLite, or on the PostgreSQL server of the tests.
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <string>

#include "config/event_record.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace historytest {

enum class Home { DayFiles, Sqlite, Postgres };

inline std::string HomeName(const ::testing::TestParamInfo<Home>& info) {
    switch (info.param) {
        case Home::DayFiles:
            return "DayFiles";
        case Home::Sqlite:
            return "TableSqlite";
        case Home::Postgres:
            return "TablePostgres";
    }
    return {};
}

class HistoryHomeTest : public managertest::ProgramFolderTest,
                        public ::testing::WithParamInterface<Home> {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("History");
        if (GetParam() == Home::Postgres) {
            if (!managertest::PostgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
            managertest::UseBackend(managertest::Backend::Postgres, ::Setup());
            ASSERT_TRUE(Mod_Database::fnc_DBConnect());
            // The server is shared: the tables these tests use are made afresh.
            QSqlQuery q(Mod_Database::MainConnection());
            q.exec("DROP TABLE IF EXISTS History");
            q.exec("DROP TABLE IF EXISTS Member");
            for (const QString& s : managertest::SchemaStatements())
                if (s.contains("TABLE History") || s.contains(" Member ")) {
                    ASSERT_TRUE(q.exec(s)) << s.toStdString();
                }
        } else {
            ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path()));
            ASSERT_TRUE(Mod_Database::fnc_DBConnect());
            if (GetParam() == Home::Sqlite) ::Setup().DatabaseType = 1;
        }
    }
    void TearDown() override {
        Mod_Database::fnc_DBClose();
        members::Users() = {};
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }
    // Into the history's home, as the engine writes it.
    void Write(const std::vector<EventRecord>& events) {
        QSqlDatabase db = Mod_Database::MainConnection();
        const bool table = ::Setup().DatabaseType != 0;
        if (table) db.transaction();
        for (const EventRecord& e : events)
            ASSERT_TRUE(table ? engine::InsertHistoryRow(e) : engine::AppendDayFile(e));
        if (table) {
            ASSERT_TRUE(db.commit());
        }
    }
};

// Users 1..n of the user table: "0000004k"-style IDs from `ids`, names and departments.
inline void SetUsers(const std::vector<std::array<const char*, 3>>& rows) {
    members::UserTable& t = members::Users();
    t = {};
    t.Reserve(static_cast<int>(rows.size()));
    t.UserTableCount = static_cast<int16_t>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        t.UserID[i + 1] = QString::fromUtf8(rows[i][0]);
        t.DisplayName[i + 1] = QString::fromUtf8(rows[i][1]);
        t.Department[i + 1] = QString::fromUtf8(rows[i][2]);
    }
}

inline EventRecord Event(const char* type, const char* date, const char* time, const char* place,
                         const char* name, const char* id, const char* user, const char* dept,
                         const char* fkey = "F1-0", const char* desc = "None") {
    return {type, date,     time,    place, name, id, QString::fromUtf8(user),
            dept, "[Card]", "Close", fkey,  desc};
}

}  // namespace historytest
