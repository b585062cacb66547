// Loading 32767 users into UserTable from the SQLite main database, against the sqlite3 C
// library reading the same rows in the same order; prints both times and their ratio.
// Target: the load takes at most 3 times as long.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/schema_database.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kUsers = 32767;
constexpr int kRounds = 5;

// On failure SQLite allocates the message, so it is released here with sqlite3_free once it has
// been printed.
bool Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql, error);
    sqlite3_free(error);
    return false;
}

// Every column filled, as a site's user rows are.
bool Fill(const QString& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    // One transaction spans all the inserts; without it SQLite would commit each row on its own,
    // which makes the fill far slower.
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    QString sql = QStringLiteral("INSERT INTO Member (");
    QStringList names, marks;
    // Names and placeholders grow together from kMember, so the statement has one mark per column,
    // in the order the binding loop below uses.
    for (const members::MemberColumn& c : members::kMember) {
        names << QLatin1String(c.name);
        marks << QStringLiteral("?");
    }
    sql += names.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &insert, nullptr);
    for (int u = kUsers; u >= 1; --u) {  // stored out of order; the load sorts
        for (int c = 0; c < members::kMemberColumns; ++c) {
            // The first column gets the user number padded to eight digits, so text order equals
            // numeric order: 9 and 10 become 00000009 and 00000010, whereas unpadded "10" would
            // sort before "9". The others differ by row and column: u = 2, c = 3 gives "value 77".
            const QByteArray v = c == 0 ? QByteArray::number(u).rightJustified(8, '0')
                                        : QByteArray("value ") + QByteArray::number(u * 37 + c);
            // SQLite numbers parameters from 1, hence c + 1. SQLITE_TRANSIENT makes it copy the
            // bytes, needed because v is destroyed before the statement runs.
            sqlite3_bind_text(insert, c + 1, v.constData(), static_cast<int>(v.size()),
                              SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // The statement goes before the connection, since sqlite3_close refuses to close while one is
    // still open.
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return true;
}

// The same statement's rows, each column's text touched once.
size_t ReadWithSqlite(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList names;
    for (const members::MemberColumn& c : members::kMember) names << QLatin1String(c.name);
    const QByteArray sql = (QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM Member ORDER BY UserID"))
                               .toUtf8();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int c = 0; c < members::kMemberColumns; ++c) {
            // A NULL column yields a null pointer and adds nothing. Asking for the text first
            // makes the byte count that of its UTF-8 form.
            if (sqlite3_column_text(select, c)) bytes += sqlite3_column_bytes(select, c);
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    if (const auto made = managertest::MakeSchemaDatabase(folder.path()); !made) {
        std::fprintf(stderr, "%s\n", made.message());
        return 1;
    }
    const QString file = folder.filePath(QStringLiteral("Database/Database.MDB"));
    if (!Fill(file)) return 1;
    Setup().DatabaseType = 0;
    Setup().INTER = QStringLiteral("0");
    // Connecting happens once, outside the timed rounds, after the folder, rows and settings are
    // in place; ReadWithSqlite opens its own connection within its time.
    if (!Mod_Database::fnc_DBConnect()) return 1;

    size_t bytes = 0;
    bool failed = false;
    const bench::Paired p = bench::RunPaired(
        kRounds,
        [&] {
            const auto start = Clock::now();
            // The lambda must return a time, so a failed or short load only sets a flag, which is
            // checked after all rounds.
            if (!Mod_Database::fnc_ReadUserTable() || members::Users().UserTableCount != kUsers)
                failed = true;
            return Seconds(start);
        },
        [&] {
            const auto start = Clock::now();
            // Assigned, not added, so the figure printed is for one pass over the table.
            bytes = ReadWithSqlite(file);
            return Seconds(start);
        });
    Mod_Database::fnc_DBClose();
    if (failed) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }
    std::printf("users: %d (%zu bytes of text)\n", kUsers, bytes);
    std::printf("baseline: the sqlite3 C library reading the same rows in the same order\n");
    std::printf("fnc_ReadUserTable: %.1f ms, sqlite3 alone: %.1f ms (best rounds)\n",
                p.BestMeasured() * 1e3, p.BestBaseline() * 1e3);
    // The ratio is printed without ending the line; the next call closes its parenthesis.
    bench::PrintRatio(p);
    std::printf("; target: at most 3)\n");
    return 0;
}
