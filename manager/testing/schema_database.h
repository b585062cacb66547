// The main database as schema.sql makes it, for tests and benchmarks that need one.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace managertest {

// The statements of the schema file, comments dropped; empty when it cannot be read.
QStringList SchemaStatements();

// A fresh SQLite Database/Database.MDB below `programFolder` from the schema, then `extra`.
// The failure names the statement that failed.
::testing::AssertionResult MakeSchemaDatabase(const QString& programFolder,
                                              const QStringList& extra = {});

}  // namespace managertest
