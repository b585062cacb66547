/*
 * Keeps the program's one named Qt SQL connection and picks its driver by the configured type:
 * QSQLITE on a file, QODBC on a connection text. Connecting drops the earlier connection, then
 * registers and opens the new one and, for SQLite, probes it; the step that fails leaves its text
 * in a description, which is then shown. The other functions find the connection by name without
 * opening it, so a closed connection stays closed until the next connect.
 */
#include "data/mod_database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "config/odbc_text.h"
#include "config/program_folder.h"
#include "data/db_text.h"

namespace Mod_Database {

namespace {

const QString kConnectionName = QStringLiteral("MainConnection");
const QString kSqlExpress = QStringLiteral("\\SQLEXPRESS");

void Release() {
    if (!QSqlDatabase::contains(kConnectionName)) return;
    {
        // The inner block destroys this handle before removeDatabase, because Qt warns when a
        // connection is removed while still in use. The false argument keeps the lookup from
        // opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
}

// A file that SQLite cannot read as a database (an Access file, say) opens without complaint;
// the first statement tells.
bool CheckSqlite(QSqlDatabase& db, QString& description) {
    // Reading the schema table forces SQLite to read the file's header; an empty database passes
    // too, since a count of 0 is still a result.
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) return true;
    description = probe.lastError().text();
    return false;
}

}  // namespace

QString DatabaseFile(const QString& program_folder) {
    return ProgramFolder::FindNoCase(
        ProgramFolder::Join(program_folder, QStringLiteral("Database")),
        QStringLiteral("Database.MDB"));
}

QString ConnectionText(const SetupConfig& c, const QString& program_folder) {
    switch (c.DatabaseType) {
        case 0:
            return DatabaseFile(program_folder);
        case 1: {
            // The default names the computer only; a setting that names the instance already
            // keeps it once.
            QString server = c.DATASOURCE;
            // The comparison ignores letter case: "PC1" becomes "PC1\SQLEXPRESS", while
            // "PC1\sqlexpress" stays as it is.
            if (!server.endsWith(kSqlExpress, Qt::CaseInsensitive)) server += kSqlExpress;
            return QStringLiteral("DRIVER={SQL SERVER};SERVER=") + OdbcText::Value(server) +
                   QStringLiteral(";UID=") + OdbcText::Value(c.USERID) + QStringLiteral(";PWD=") +
                   OdbcText::Value(c.PASSWORD) + QStringLiteral(";DATABASE=") +
                   OdbcText::Value(c.INITIALCATALOG);
        }
        case 2:
            // Here INITIALCATALOG supplies the driver name, not the database as in type 1.
            return QStringLiteral("UID=") + OdbcText::Value(c.USERID) + QStringLiteral(";PWD=") +
                   OdbcText::Value(c.PASSWORD) + QStringLiteral(";DRIVER=") +
                   OdbcText::Value(c.INITIALCATALOG) + QStringLiteral(";SERVER=") +
                   OdbcText::Value(c.DATASOURCE) + u';';
        default:
            return {};
    }
}

bool fnc_DBConnect(const SetupConfig& config) {
    Release();
    // Release has already run, so an unknown type also leaves no connection behind.
    if (config.DatabaseType < 0 || config.DatabaseType > 2) return true;
    const QString text = ConnectionText(config, ProgramFolder::Get());
    QString description;
    {
        const bool sqlite = config.DatabaseType == 0;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), kConnectionName);
        db.setDatabaseName(text);
        if (!db.isValid()) {
            description = db.lastError().text();
        } else if (sqlite && !QFileInfo(text).isFile()) {
            // Checked before open, because SQLite would create a missing file and report success
            // on an empty database.
            description = QStringLiteral("no database file ") + text;
        } else if (!db.open()) {
            description = db.lastError().text();
        } else if (sqlite && !CheckSqlite(db, description)) {
            // The open itself succeeded, so without this close IsOpen would report a usable
            // connection.
            db.close();
        }
    }
    if (description.isEmpty()) return true;
    DbText::ShowError(QStringLiteral("[ERROR] Database Connection Error"), description);
    return false;
}

void fnc_DBClose() {
    if (!QSqlDatabase::contains(kConnectionName)) return;
    // Unlike Release, this leaves the name registered, so MainConnection still returns a handle,
    // only a closed one.
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    if (db.isOpen()) db.close();
}

bool IsOpen() {
    return QSqlDatabase::contains(kConnectionName) &&
           QSqlDatabase::database(kConnectionName, false).isOpen();
}

QSqlDatabase MainConnection() {
    return QSqlDatabase::database(kConnectionName, false);
}

QString DeleteAllStatement(int16_t database_type, const QString& table) {
    if (database_type < 0 || database_type > 2) return {};
    return QStringLiteral("DELETE FROM ") + table;
}

QString NotOpenDescription() {
    return QStringLiteral("the database connection is not open");
}

}  // namespace Mod_Database
