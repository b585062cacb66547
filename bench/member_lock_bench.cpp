// 200 single-user writes (a user of class 1 edited and saved, as the user editor saves him) on
// PostgreSQL through its ODBC driver, with 10,000 users of class 1 and one master who can log in:
// fnc_WriteUser, which locks the row it writes and, when that row holds a master, the rows that
// may hold one, against the same statements without the locks. Needs the server of
// scripts/postgres.sh (pg_start). Target: at most 2 times the writes without the lock.
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/db_text.h"
#include "data/mod_database.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/database_backends.h"
#include "testing/schema_database.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kUsers = 10000;
constexpr int kWrites = 200;
constexpr int kRounds = 5;

bool Exec(const QString& sql) {
    QSqlQuery q(Mod_Database::MainConnection());
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// 10,000 users of class 1 (a re-access limit of one minute) and one master who can log in.
bool Fill() {
    QSqlDatabase db = Mod_Database::MainConnection();
    if (!Exec(QStringLiteral("DROP TABLE IF EXISTS Member"))) return false;
    for (const QString& s : managertest::SchemaStatements())
        if (s.contains(QLatin1String(" Member ")) && !Exec(s)) return false;
    db.transaction();
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO Member (UserID, FirstName, UserClass, ID, Password) "
                       "VALUES (?, ?, ?, ?, ?)"));
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    for (int u = 0; u <= kUsers; ++u) {
        q.bindValue(0, QStringLiteral("%1").arg(u, 8, 10, QChar(u'0')));
        q.bindValue(1, QStringLiteral("User %1").arg(u));
        q.bindValue(2, u == 0 ? QStringLiteral("128") : QStringLiteral("1"));
        q.bindValue(3, u == 0 ? QStringLiteral("boss") : QStringLiteral("None"));
        q.bindValue(4, u == 0 ? hash : QStringLiteral("None"));
        if (!q.exec()) {
            std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit() && Exec(QStringLiteral("ANALYZE Member"));
}

// The write of user `index` as fnc_WriteUser makes it, without the lock: the stored row read,
// every column written, in one transaction. `lock` (when not empty) runs first.
bool PlainWrite(int index, const QString& lock) {
    const members::UserTable& t = members::Users();
    QSqlDatabase db = Mod_Database::MainConnection();
    if (!db.transaction()) return false;
    QSqlQuery q(db);
    if (!lock.isEmpty() && !q.exec(lock)) return false;
    q.prepare(QStringLiteral("SELECT UserClass, ID, Password FROM Member WHERE UserID = ?"));
    q.bindValue(0, DbText::Bindable(t.UserID[index]));
    if (!q.exec() || !q.next()) return false;
    QStringList names;
    for (const members::MemberColumn& c : members::kMember) names << QLatin1String(c.name);
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE Member SET ") + names.join(QStringLiteral(" = ?, ")) +
                   QStringLiteral(" = ? WHERE UserID = ?"));
    int slot = 0;
    for (const members::MemberColumn& c : members::kMember) {
        const QString& v = (t.*c.field)[index];
        update.bindValue(slot++, DbText::Bindable(c.date ? DbText::NormalizeDate(v) : v));
    }
    update.bindValue(slot, DbText::Bindable(t.UserID[index]));
    return update.exec() && db.commit();
}

// One round: users 2 to 201 (1 is the master) renamed and written.
template <typename Write>
double Writes(int round, bool& failed, Write&& write) {
    members::UserTable& t = members::Users();
    const auto start = Clock::now();
    for (int i = 2; i < 2 + kWrites; ++i) {
        t.FirstName[i] = QStringLiteral("Round %1").arg(round);
        if (!write(i)) failed = true;
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!managertest::PostgresAvailable()) {
        std::fprintf(stderr, "no PostgreSQL server: source scripts/postgres.sh; pg_start\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    managertest::UseBackend(managertest::Backend::Postgres, Setup());
    Setup().INTER = QStringLiteral("0");
    if (!Mod_Database::fnc_DBConnect() || !Fill() || !Mod_Database::fnc_ReadUserTable()) return 1;

    bool failed = false;
    int round = 0;
    const bench::Paired p = bench::RunPaired(
        kRounds,
        [&] {
            return Writes(++round, failed, [](int i) {
                return Mod_Database::fnc_WriteUser(1, i, members::Users().UserID[i]);
            });
        },
        [&] { return Writes(++round, failed, [](int i) { return PlainWrite(i, {}); }); });
    // The lock these writes took before: every user whose class is not "0" rewritten.
    const double former = Writes(++round, failed, [](int i) {
        return PlainWrite(i, QStringLiteral("UPDATE Member SET UserClass = UserClass WHERE "
                                            "UserClass IS NOT NULL AND UserClass <> '0'"));
    });
    Exec(QStringLiteral("DROP TABLE IF EXISTS Member"));
    Mod_Database::fnc_DBClose();
    if (failed) {
        std::fprintf(stderr, "a write failed\n");
        return 1;
    }
    std::printf("users: %d of class 1 and one master; %d single-user writes per round\n", kUsers,
                kWrites);
    std::printf("baseline: the same statements without the lock\n");
    std::printf(
        "fnc_WriteUser: %.0f ms, without the lock: %.0f ms (best rounds); the former "
        "lock of every user of a class other than 0: %.0f ms (one round)\n",
        p.BestMeasured() * 1e3, p.BestBaseline() * 1e3, former * 1e3);
    bench::PrintRatio(p);
    std::printf("; target: at most 2)\n");
    return 0;
}
