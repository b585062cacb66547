/*
 * Builds the test database from the schema file. The file is cut into single statements, which are
 * run either all together into an SQLite file or, for PostgreSQL, only where they belong to the
 * tables asked for. Failures come back as assertion results carrying the statement and the
 * driver's message, so the calling test decides how to report them.
 */
#include "testing/schema_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "config/setup_config.h"
#include "data/mod_database.h"

namespace managertest {

QStringList SchemaStatements() {
    QFile file(QStringLiteral(PORTORA_SCHEMA_SQL));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text;
    // Comment lines go before the text is split, since a semicolon inside one would cut a
    // statement in two. Only lines that start with -- are dropped; a comment after code on the
    // same line stays.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.trimmed().startsWith(QLatin1String("--"))) text += line + u'\n';
    }
    QStringList statements;
    // Each semicolon ends a statement, so the schema must not hold one inside a text literal or a
    // trigger body. The blank rest after the last one is skipped.
    for (const QString& s : text.split(u';')) {
        if (!s.trimmed().isEmpty()) statements << s.trimmed();
    }
    return statements;
}

::testing::AssertionResult MakeSchemaDatabase(const QString& programFolder,
                                              const QStringList& extra) {
    const QString folder = programFolder + QStringLiteral("/Database");
    if (!QDir().mkpath(folder))
        return ::testing::AssertionFailure() << "no folder " << folder.toStdString();
    const QStringList schema = SchemaStatements();
    if (schema.isEmpty())
        return ::testing::AssertionFailure() << "no schema at " PORTORA_SCHEMA_SQL;
    // Its own connection name, so the program's main connection is left alone.
    const QString name = QStringLiteral("managertest_schema");
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    {
        // The inner block ends the lives of the connection object and its queries before
        // removeDatabase, which Qt requires; otherwise it warns that the connection is still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(folder + QStringLiteral("/Database.MDB"));
        if (!db.open()) {
            result = ::testing::AssertionFailure() << db.lastError().text().toStdString();
        } else {
            // The extra statements come after the schema, so they can fill its tables. The first
            // failure stops the loop, and the connection is still closed and removed below.
            for (const QString& s : schema + extra) {
                if (s.trimmed().isEmpty()) continue;
                QSqlQuery q(db);
                if (!q.exec(s)) {
                    result = ::testing::AssertionFailure()
                             << s.toStdString() << ": " << q.lastError().text().toStdString();
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

::testing::AssertionResult ConnectWithFreshTables(Backend backend, const QString& programFolder,
                                                  const QStringList& tables) {
    // The backend is chosen before fnc_DBConnect is called, and on SQLite the file is made before
    // it too.
    UseBackend(backend, ::Setup());
    if (backend == Backend::Sqlite) {
        if (auto made = MakeSchemaDatabase(programFolder); !made) return made;
        if (!Mod_Database::fnc_DBConnect()) return ::testing::AssertionFailure() << "no connection";
        return ::testing::AssertionSuccess();
    }
    if (!Mod_Database::fnc_DBConnect()) return ::testing::AssertionFailure() << "no connection";
    QSqlQuery q(Mod_Database::MainConnection());
    const QStringList schema = SchemaStatements();
    for (const QString& table : tables) {
        // CASCADE also drops what depends on the table, such as foreign keys of other tables that
        // point to it; those tables themselves stay.
        const QString drop = QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(table);
        if (!q.exec(drop))
            return ::testing::AssertionFailure()
                   << drop.toStdString() << ": " << q.lastError().text().toStdString();
        // The table's own statement and the indexes made on it.
        const QRegularExpression owns(QStringLiteral("\\b(TABLE|ON)\\s+%1\\b").arg(table));
        // For the table "door" this runs "CREATE TABLE door (" and "CREATE INDEX i ON door (", but
        // not "CREATE TABLE door_view (", since an underscore is no word boundary. The match is
        // case-sensitive and wants the name directly after TABLE or ON. Statements run in schema
        // order, so a table must stand before its indexes there.
        for (const QString& s : schema)
            if (owns.match(s).hasMatch() && !q.exec(s))
                return ::testing::AssertionFailure()
                       << s.toStdString() << ": " << q.lastError().text().toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace managertest
