/*
 * Stores and searches door-open requests in an SQLite file through Qt's SQL classes. Each function
 * that runs SQL builds its own Connection, runs its statements on it and lets the destructor close
 * and unregister it. AddRow and SearchRows work only on a file that exists, so on a new site
 * fnc_DBableCreation has to run first. Creation and search log their own errors, while AddRow
 * leaves that to its caller.
 */
#include "integration/dooropen_database.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "config/error_log.h"

namespace dooropen {

namespace {

const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS dooropen_tbl (dooropen_date TEXT, dooropen_time TEXT, "
    "dooropen_tidno INTEGER, dooropen_ipno TEXT, dooropen_portno TEXT, dooropen_cardno TEXT, "
    "dooropen_flag TEXT, dooropen_name TEXT, dooropen_result TEXT)");
const QString kCreateIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS NEWIndex ON dooropen_tbl (dooropen_date, dooropen_time, "
    "dooropen_tidno, dooropen_ipno)");

void Log(const QString& position, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("Portora_DUZE")}, position);
}

// One connection for the length of a call, under a name no other call shares.
class Connection {
  public:
    // must_exist: a missing file is an error, not a new empty database.
    Connection(const QString& path, bool must_exist)
        : name_(QStringLiteral("dooropen-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        // SQLite would create a missing file on opening, so the test comes first. Nothing is
        // registered under name_ in that case, which the destructor allows for.
        if (must_exist && !QFileInfo(path).isFile()) {
            error_ = QStringLiteral("no database file ") + path;
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open()) error_ = db.lastError().text();
    }
    ~Connection() {
        {
            // The inner block makes this handle go away before removeDatabase, which must not run
            // while a handle is still in use. The false keeps the lookup from opening the
            // connection again.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isValid()) db.close();
        }
        if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
    }
    // A copy would share the connection name, and the first destructor to run would remove the
    // connection under the other.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // Looks the connection up by name at each call. A QSqlQuery made from it must end before the
    // Connection does, so callers declare the query after the Connection.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

  private:
    QString name_;
    QString error_;
};

// The file is made before the database engine opens it, so it never exists with wider rights.
bool MakeOwnerOnlyFile(const QString& path, QString& error) {
    // A file that is already there is left as it is, its rights included.
    if (QFileInfo::exists(path)) return true;
    QFile f(path);
    // NewOnly makes the open fail if the file has come into being since the test above, rather
    // than emptying it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool fnc_DBableCreation(const QString& path, const QString& scope) {
    const QString position = QStringLiteral("mdl_Database - fnc_DBableCreation_err");
    QString error;
    if (!MakeOwnerOnlyFile(path, error)) {
        Log(position, path + QStringLiteral(": ") + error);
        return false;
    }
    // Any other scope stops here, with the file in place but no table made.
    if (scope != QLatin1String("ALL")) return true;
    Connection c(path, true);
    if (!c.ok()) {
        Log(position, c.error());
        return false;
    }
    QSqlQuery q(c.db());
    // The table has to come first because the index refers to it. Both statements do nothing when
    // their object exists, so the call can be repeated.
    for (const QString& sql : {kCreateTable, kCreateIndex}) {
        if (!q.exec(sql)) {
            Log(position, q.lastError().text());
            return false;
        }
    }
    return true;
}

bool AddRow(const QString& path, const DoorOpenRow& row, QString* error) {
    Connection c(path, true);
    QString why = c.error();
    if (c.ok()) {
        QSqlQuery q(c.db());
        q.prepare(QStringLiteral(
            "INSERT INTO dooropen_tbl (dooropen_date, dooropen_time, dooropen_tidno, "
            "dooropen_ipno, dooropen_portno, dooropen_cardno, dooropen_flag, dooropen_name, "
            "dooropen_result) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The values are bound by position, so their order must stay that of the column list
        // above.
        const QVariantList values{row.dooropen_date, row.dooropen_time,   row.dooropen_tidno,
                                  row.dooropen_ipno, row.dooropen_portno, row.dooropen_cardno,
                                  row.dooropen_flag, row.dooropen_name,   row.dooropen_result};
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        if (q.exec()) return true;
        why = q.lastError().text();
    }
    if (error) *error = why;
    return false;
}

std::optional<std::vector<DoorOpenRow>> SearchRows(const QString& path, const QString& from,
                                                   const QString& to) {
    const QString position = QStringLiteral("mdl_Function - fnc_dstable_err");
    Connection c(path, true);
    if (!c.ok()) {
        Log(position, c.error());
        return std::nullopt;
    }
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    // The dates are compared as text, which gives calendar order because the year comes first and
    // the width is fixed: "2024-03-09" sorts before "2024-03-10". With from later than to, no row
    // matches.
    q.prepare(QStringLiteral(
        "SELECT dooropen_date, dooropen_time, dooropen_tidno, dooropen_ipno, dooropen_portno, "
        "dooropen_cardno, dooropen_flag, dooropen_name, dooropen_result FROM dooropen_tbl "
        "WHERE dooropen_date >= ? AND dooropen_date <= ? ORDER BY rowid"));
    q.bindValue(0, from);
    q.bindValue(1, to);
    if (!q.exec()) {
        Log(position, q.lastError().text());
        return std::nullopt;
    }
    // An empty list means that nothing matched; only a failure gives nullopt.
    std::vector<DoorOpenRow> rows;
    while (q.next()) {
        DoorOpenRow r;
        r.dooropen_date = q.value(0).toString();
        r.dooropen_time = q.value(1).toString();
        r.dooropen_tidno = q.value(2).toInt();
        r.dooropen_ipno = q.value(3).toString();
        r.dooropen_portno = q.value(4).toString();
        r.dooropen_cardno = q.value(5).toString();
        r.dooropen_flag = q.value(6).toString();
        r.dooropen_name = q.value(7).toString();
        r.dooropen_result = q.value(8).toString();
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace dooropen
