// One statement run on MainConnection for many rows of text parameters. On SQLite it runs
// through the sqlite3 library under QtSql's own connection, as the row reader does: an import
// of many thousand rows spends most of its time in QtSql's per-value work otherwise.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <span>

class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // Runs the statement once with these parameters in order; a null text is stored as "".
    // False on an error (then Error() describes it).
    virtual bool Run(std::span<const QString* const> values) = 0;
    virtual QString Error() const = 0;
};

// Prepares the statement; null with `error` set when it could not be prepared.
std::unique_ptr<RowWriter> PrepareRows(QSqlDatabase db, const QString& sql, QString& error);
