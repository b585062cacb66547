// Reading the rows of one SELECT on MainConnection as texts. On SQLite the rows are read
// through the sqlite3 library under QtSql's own connection: the user table's load of many
// thousand rows spends most of its time in QtSql's per-value work otherwise.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class RowReader {
  public:
    virtual ~RowReader() = default;
    // The next row; false at the end or on an error (then Error() describes it).
    virtual bool Next() = 0;
    virtual bool IsNull(int column) = 0;
    // The column's value as text; dates "YYYY-MM-DD".
    virtual QString Text(int column) = 0;
    virtual QString Error() const = 0;
};

// Runs the statement; null with `error` set when it could not run.
std::unique_ptr<RowReader> OpenRows(QSqlDatabase db, const QString& sql, QString& error);

// The sqlite3 connection under QtSql's SQLite connection; null on any other driver.
sqlite3* SqliteHandle(const QSqlDatabase& db);
// `sql` prepared on that connection; null with sqlite3's own reason in `error` on failure.
sqlite3_stmt* PrepareSqlite(sqlite3* handle, const QString& sql, QString& error);
