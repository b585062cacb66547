// The main database as schema.sql makes it, for tests and benchmarks that need one.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "testing/database_backends.h"

namespace managertest {

// The statements of the schema file, comments dropped; empty when it cannot be read.
QStringList SchemaStatements();

// A fresh SQLite Database/Database.MDB below `programFolder` from the schema, then `extra`.
// The failure names the statement that failed.
::testing::AssertionResult MakeSchemaDatabase(const QString& programFolder,
                                              const QStringList& extra = {});

// The program connected to `backend` with `tables` as the schema makes them: on SQLite a
// whole fresh schema database below `programFolder`; on PostgreSQL those tables dropped and
// made again with their indexes, the others left alone. Skip first when PostgreSQL is absent.
::testing::AssertionResult ConnectWithFreshTables(Backend backend, const QString& programFolder,
                                                  const QStringList& tables);

}  // namespace managertest
