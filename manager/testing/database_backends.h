// The main database a test runs on: an SQLite file, or the PostgreSQL server that
// scripts/test.sh starts, reached through its ODBC driver as DatabaseType 2.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config/setup_config.h"

namespace managertest {

enum class Backend { Sqlite, Postgres };

inline void PrintTo(Backend b, std::ostream* os) {
    *os << (b == Backend::Sqlite ? "Sqlite" : "Postgres");
}

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// True when scripts/test.sh has started a PostgreSQL server for the tests.
bool PostgresAvailable();

// Points the settings at the backend: type 0 for SQLite (the file itself is the caller's);
// type 2 with the server's data source, driver, user and password for PostgreSQL. Call only
// when PostgresAvailable() for the latter.
void UseBackend(Backend backend, SetupConfig& setup);

}  // namespace managertest
