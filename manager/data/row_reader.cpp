/*
 * Runs a query and hands out its rows through RowReader, by the SQLite C interface when the Qt
 * connection exposes its native handle, otherwise by a QSqlQuery. A statement that cannot be
 * prepared, or on the Qt path executed, gives no reader but a reason in error. A new reader stands
 * before the first row, so Next must succeed before a column is read.
 */
#include "data/row_reader.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <string>
#include <utility>
#include <vector>

#include "data/db_text.h"

namespace {

class QueryRows : public RowReader {
  public:
    explicit QueryRows(QSqlQuery query) : q_(std::move(query)) {}
    bool Next() override { return q_.next(); }
    bool IsNull(int column) override { return q_.isNull(column); }
    QString Text(int column) override { return DbText::FromValue(q_.value(column)); }
    QString Error() const override {
        return q_.lastError().isValid() ? q_.lastError().text() : QString();
    }

  private:
    QSqlQuery q_;
};

// Owns the statement but only borrows the connection, so a reader must be destroyed before the
// connection closes.
class SqliteRows : public RowReader {
  public:
    SqliteRows(sqlite3* db, sqlite3_stmt* statement) : db_(db), s_(statement) {}
    ~SqliteRows() override { sqlite3_finalize(s_); }
    bool Next() override {
        // The query runs as it is stepped, so a failure can come after some rows. Next returns
        // false for both the end and a failure; only Error tells them apart.
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    bool IsNull(int column) override { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
    QString Text(int column) override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, column));
        // The size is asked for after the text, because fetching the text may convert the value
        // and change its byte count.
        const auto size = static_cast<size_t>(sqlite3_column_bytes(s_, column));
        // A column's values repeat from row to row (department, time zones, "None"): equal
        // text shares the string made for the row before.
        if (!text || column < 0) return QString::fromUtf8(text, static_cast<qsizetype>(size));
        if (static_cast<size_t>(column) >= last_.size())
            last_.resize(static_cast<size_t>(column) + 1);
        auto& [bytes, value] = last_[static_cast<size_t>(column)];
        // A null value marks a slot not yet filled; without that test an empty first text would
        // match the slot's empty bytes and come back as a null string.
        if (value.isNull() || bytes.size() != size || bytes.compare(0, size, text, size) != 0) {
            bytes.assign(text, size);
            value = QString::fromUtf8(text, static_cast<qsizetype>(size));
        }
        return value;
    }
    QString Error() const override { return error_; }

  private:
    sqlite3* db_;
    sqlite3_stmt* s_;
    QString error_;
    std::vector<std::pair<std::string, QString>> last_;  // by column
};

}  // namespace

sqlite3* SqliteHandle(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QSQLITE")) return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    // The variant stores the pointer itself, so data() is the address of a sqlite3*; the type name
    // check above makes this cast valid.
    return *static_cast<sqlite3* const*>(handle.data());
}

sqlite3_stmt* PrepareSqlite(sqlite3* handle, const QString& sql, QString& error) {
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The length is in UTF-8 bytes, not characters.
    if (sqlite3_prepare_v2(handle, utf8.constData(), static_cast<int>(utf8.size()), &statement,
                           nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

std::unique_ptr<RowReader> OpenRows(QSqlDatabase db, const QString& sql, QString& error) {
    if (sqlite3* handle = SqliteHandle(db)) {
        sqlite3_stmt* statement = PrepareSqlite(handle, sql, error);
        if (!statement) return nullptr;
        return std::make_unique<SqliteRows>(handle, statement);
    }
    QSqlQuery q(db);
    // Must precede exec; it spares Qt from caching rows already passed.
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        error = q.lastError().text();
        return nullptr;
    }
    return std::make_unique<QueryRows>(std::move(q));
}
