/*
 * Runs one prepared statement for row after row of texts through one of two writers. PrepareRows
 * takes the sqlite3 writer whenever SqliteHandle yields a connection and the QSqlQuery writer
 * otherwise. Both are prepared once and then only rebound and run again for each row.
 */
#include "data/row_writer.h"

#include <sqlite3.h>

#include <QSqlError>
#include <QSqlQuery>
#include <string>
#include <vector>

#include "data/db_text.h"
#include "data/row_reader.h"

namespace {

class QueryWriter : public RowWriter {
  public:
    explicit QueryWriter(QSqlQuery query) : q_(std::move(query)) {}
    bool Run(std::span<const QString* const> values) override {
        int slot = 0;
        for (const QString* v : values) q_.bindValue(slot++, DbText::Bindable(*v));
        return q_.exec();
    }
    QString Error() const override { return q_.lastError().text(); }

  private:
    QSqlQuery q_;
};

class SqliteWriter : public RowWriter {
  public:
    SqliteWriter(sqlite3* db, sqlite3_stmt* statement) : db_(db), s_(statement) {}
    // The writer owns the statement and finalizes it; the connection stays with QtSql.
    ~SqliteWriter() override { sqlite3_finalize(s_); }
    bool Run(std::span<const QString* const> values) override {
        // sqlite3 refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(s_);
        // Sized before the first bind: growing the vector later could move short texts and leave
        // sqlite3 with stale pointers.
        texts_.resize(values.size());
        int slot = 0;
        for (const QString* v : values) {
            // Buffers count from 0 and sqlite3's parameters from 1: texts_[0] is bound to
            // parameter 1.
            std::string& text = texts_[static_cast<size_t>(slot)];
            Utf8(*v, text);
            // Never null: an empty text is stored as "", as QtSql stores it.
            if (sqlite3_bind_text(s_, ++slot, text.data(), static_cast<int>(text.size()),
                                  SQLITE_STATIC) != SQLITE_OK)
                return Failed();
        }
        // A statement that yields a row also counts as run; the row is not read.
        const int rc = sqlite3_step(s_);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return Failed();
        return true;
    }
    QString Error() const override { return error_; }

  private:
    // Into the slot's own buffer, kept from row to row: most texts are ASCII and need no
    // allocation then.
    static void Utf8(const QString& from, std::string& to) {
        const auto size = static_cast<size_t>(from.size());
        to.resize(size);
        const QChar* in = from.constData();
        char* out = to.data();
        char16_t seen = 0;  // every unit or'ed: one test for the whole text
        for (size_t i = 0; i < size; ++i) {
            const char16_t c = in[i].unicode();
            seen |= c;
            out[i] = static_cast<char>(c);
        }
        // One unit of 0x80 or more voids the narrowed copy: U+00E9 needs two bytes in UTF-8, so
        // the whole text is converted again.
        if (seen < 0x80) return;
        const QByteArray utf8 = from.toUtf8();
        to.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    }

    bool Failed() {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_reset(s_);
        return false;
    }

    sqlite3* db_;
    sqlite3_stmt* s_;
    std::vector<std::string> texts_;  // bound without a copy, so held until the next run
    QString error_;
};

}  // namespace

std::unique_ptr<RowWriter> PrepareRows(QSqlDatabase db, const QString& sql, QString& error) {
    if (sqlite3* handle = SqliteHandle(db)) {
        sqlite3_stmt* statement = PrepareSqlite(handle, sql, error);
        if (!statement) return nullptr;
        return std::make_unique<SqliteWriter>(handle, statement);
    }
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        error = q.lastError().text();
        return nullptr;
    }
    return std::make_unique<QueryWriter>(std::move(q));
}
