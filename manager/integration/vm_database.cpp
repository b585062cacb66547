/*
 * Reaches the site's database over ODBC in two ways and keeps one shared record of its outages.
 * The fnc_vm_ functions use a single named connection with shared SQL text, values and recordset,
 * and report failure through a closed recordset or an empty optional. A SiteConnection has a
 * connection of its own, gives its statements a time-out and throws SiteError. Both open through
 * OpenLogged, which starts a rest period after a failure; SiteConnection::Open honours that rest,
 * while fnc_vm_dbopen tries regardless. Errors logged here go through LogSiteError, which masks
 * the password.
 */
#include "integration/vm_database.h"

#include <sql.h>
#include <sqlext.h>

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>

#include "config/error_log.h"
#include "config/program_values.h"
#include "config/setup_config.h"

namespace Mod_Process {

namespace {

const QString kConnectionName = QStringLiteral("IntegrationConnection");
const QString kLoginTimeout = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds);

// down stays true after until has passed, so a failed retry is not logged again; a successful open
// clears it. box_shown is indexed by the value of SiteBox, so a new kind of box needs a larger
// array. failing_jobs holds the routines whose failure is already logged.
struct Outage {
    bool down = false;
    QDateTime until;
    bool box_shown[2] = {false, false};
    QSet<QString> failing_jobs;
};

Outage& SiteOutage() {
    static Outage outage;
    return outage;
}

// The PWD value of a connection text, as written and as meant (braces taken off).
QStringList PasswordForms(const QString& text) {
    const int at = text.indexOf(QStringLiteral("PWD="), 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    const int start = at + 4;
    // In braces a doubled "}}" stands for one "}". For PWD={a}}b;c} the written form is "{a}}b;c}"
    // and the meant one "a}b;c"; the ";" inside does not end the value.
    if (start < text.size() && text[start] == u'{') {
        QString meant;
        int i = start + 1;
        for (; i < text.size(); ++i) {
            if (text[i] == u'}') {
                if (i + 1 < text.size() && text[i + 1] == u'}') {
                    meant += u'}';
                    ++i;
                    continue;
                }
                break;
            }
            meant += text[i];
        }
        return {text.mid(start, i + 1 - start), meant};
    }
    // Without braces the value runs to the next ";" or, with none, to the end of the text (length
    // -1).
    const int end = text.indexOf(u';', start);
    return {text.mid(start, end < 0 ? -1 : end - start)};
}

// Opens db with the login time-out; on failure starts or continues the outage (the first
// failure of an outage is logged) and returns false.
bool OpenLogged(QSqlDatabase& db) {
    Outage& outage = SiteOutage();
    if (!db.isValid()) {
        if (!outage.down)
            LogSiteError(QStringLiteral("fnc_vm_dbopen"), QStringLiteral("no ODBC driver"));
    } else {
        // Set again at each opening, so a changed connection text takes effect the next time a
        // connection is opened.
        db.setDatabaseName(Setup().IntegrationConnectionText);
        db.setConnectOptions(kLoginTimeout);
        if (db.open()) {
            // Ends the rest only. The box flags and the failing jobs stay until EndOutage and
            // JobSucceeded clear them, since a site that accepts a login may still fail a job's
            // statements.
            outage.down = false;
            return true;
        }
        if (!outage.down) LogSiteError(QStringLiteral("fnc_vm_dbopen"), db.lastError().text());
    }
    outage.down = true;
    // Counted from this failure, so a failed retry begins a full new rest.
    outage.until = SiteClock()().addSecs(kRestSeconds);
    return false;
}

}  // namespace

QString Recordset::Text(int r, const QString& field) const {
    if (r < 0 || r >= RecordCount()) return {};
    return FieldText(rows_[static_cast<size_t>(r)], field);
}

// An empty result still opens the recordset; that is how a caller tells "no rows" from a failed
// query, which leaves it closed.
void Recordset::Open(std::vector<QSqlRecord> rows) {
    rows_ = std::move(rows);
    open_ = true;
}

void Recordset::Close() {
    rows_.clear();
    open_ = false;
}

QSqlDatabase IntegrationConnection() {
    // Checked first because adding a connection under a name in use would replace the existing
    // one. The false below keeps Qt from opening it by itself, past the time-out and the logging.
    if (!QSqlDatabase::contains(kConnectionName))
        return QSqlDatabase::addDatabase(QStringLiteral("QODBC"), kConnectionName);
    return QSqlDatabase::database(kConnectionName, false);
}

QString& IntegrationSql() {
    static QString sql;
    return sql;
}

// Bound by position to the "?" marks of IntegrationSql(), so the two must be changed together.
QVariantList& IntegrationSqlValues() {
    static QVariantList values;
    return values;
}

Recordset& IntegrationRecordset() {
    static Recordset recordset;
    return recordset;
}

namespace {
// Clears the shared state, but neither closes nor removes the connection itself.
const program_values::OnReset kIntegrationReset([] {
    ResetSiteOutage();
    IntegrationSql().clear();
    IntegrationSqlValues().clear();
    IntegrationRecordset().Close();
});
}  // namespace

// Closes an open connection first, so open = true makes a new login. With open = false the result
// is false as well, which then does not mean a failure.
bool fnc_vm_dbopen(bool open) {
    QSqlDatabase db = IntegrationConnection();
    if (db.isOpen()) db.close();
    if (!open) return false;
    return OpenLogged(db);
}

namespace {

std::optional<std::vector<QSqlRecord>> SelectShared(const QString& sql,
                                                    const QVariantList& values) {
    QSqlDatabase db = IntegrationConnection();
    if (!db.isOpen()) {
        LogSiteError(QStringLiteral("fnc_vm_dstable"),
                     QStringLiteral("the connection is not open"));
        return std::nullopt;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        LogSiteError(QStringLiteral("fnc_vm_dstable"), query.lastError().text());
        return std::nullopt;
    }
    for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    if (!query.exec()) {
        LogSiteError(QStringLiteral("fnc_vm_dstable"), query.lastError().text());
        return std::nullopt;
    }
    // The rows are copied out in full, so they remain usable after the connection is closed.
    std::vector<QSqlRecord> rows;
    while (query.next()) rows.push_back(query.record());
    return rows;
}

}  // namespace

void fnc_vm_dstable(bool open, Recordset& recordset) {
    recordset.Close();
    if (!open) return;
    if (auto rows = SelectShared(IntegrationSql(), IntegrationSqlValues()))
        recordset.Open(std::move(*rows));
}

// Uses the shared connection and leaves it closed, so a caller that had opened it must open it
// again. The shared SQL text and recordset are not touched.
std::optional<std::vector<QSqlRecord>> fnc_vm_rows(const QString& sql, const QVariantList& values) {
    if (!fnc_vm_dbopen(true)) return std::nullopt;
    std::optional<std::vector<QSqlRecord>> rows = SelectShared(sql, values);
    fnc_vm_dbopen(false);
    return rows;
}

// Returned by reference so that a test can put in its own clock; the rest period is both set and
// checked against it.
std::function<QDateTime()>& SiteClock() {
    static std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

bool SiteResting() {
    const Outage& outage = SiteOutage();
    // At the very moment of until the rest is over and a new attempt is allowed.
    return outage.down && SiteClock()() < outage.until;
}

void ResetSiteOutage() {
    SiteOutage() = {};
}

// Returns true once per kind of box, then false until EndOutage is called for that kind.
bool FirstOfOutage(SiteBox box) {
    bool& shown = SiteOutage().box_shown[static_cast<int>(box)];
    const bool first = !shown;
    shown = true;
    return first;
}

void EndOutage(SiteBox box) {
    SiteOutage().box_shown[static_cast<int>(box)] = false;
}

// Logs a routine's first failure and stays quiet about later ones, even with another description,
// until JobSucceeded names the same routine.
void LogJobFailure(const QString& routine, const QString& description) {
    QSet<QString>& failing = SiteOutage().failing_jobs;
    if (failing.contains(routine)) return;
    failing.insert(routine);
    LogSiteError(routine, description);
}

void JobSucceeded(const QString& routine) {
    SiteOutage().failing_jobs.remove(routine);
}

QString WithoutPassword(const QString& text) {
    QString out = text;
    // The written form comes first, so a value in braces is masked whole. Empty forms are skipped
    // because replacing an empty string would put the stars between all the characters.
    for (const QString& form : PasswordForms(Setup().IntegrationConnectionText))
        if (!form.isEmpty()) out.replace(form, QStringLiteral("****"));
    return out;
}

SiteConnection::SiteConnection() {
    static int serial = 0;
    // The serial number gives objects that exist at the same time separate connections; the first
    // is "IntegrationConnection-1".
    name_ = kConnectionName + QStringLiteral("-%1").arg(++serial);
}

SiteConnection::~SiteConnection() {
    {
        // The inner block ends this handle before removeDatabase, which requires that no
        // QSqlDatabase copy for the name is still alive.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

bool SiteConnection::Open() {
    // Neither case is logged. The rest is checked before the open state, so even a connection that
    // is still open gives false while the site rests.
    if (Setup().IntegrationConnectionText.isEmpty() || SiteResting()) return false;
    QSqlDatabase db = QSqlDatabase::contains(name_)
                          ? QSqlDatabase::database(name_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
    if (db.isOpen()) return true;
    return OpenLogged(db);
}

namespace {

// The driver's own statement time-out: the SQL layer offers none, and a statement waiting on a
// lock the site holds would otherwise hold the polling pass for as long as the lock lasts.
void SetQueryTimeout(const QSqlQuery& query) {
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // The cast below is valid only if the variant really holds an ODBC handle; with another driver
    // the statement keeps its default time-out.
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return;
    SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
    if (!statement) return;
    // ODBC takes this number of seconds in the pointer argument itself, not as an address. The
    // result is not checked, so a driver without this option runs the statement unlimited.
    SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kQueryTimeoutSeconds)), 0);
}

QSqlQuery Run(const QString& connection, const QString& sql, const QVariantList& values) {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen()) throw SiteError("the site database is not open");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw SiteError((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    // Has to stand between prepare and exec: the time-out belongs to the statement handle that
    // prepare sets up, and it must be in place before the statement can wait on a lock.
    SetQueryTimeout(query);
    for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    if (!query.exec())
        throw SiteError((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query;
}

}  // namespace

std::vector<QSqlRecord> SiteConnection::Select(const QString& sql, const QVariantList& values) {
    QSqlQuery query = Run(name_, sql, values);
    std::vector<QSqlRecord> rows;
    while (query.next()) rows.push_back(query.record());
    return rows;
}

int SiteConnection::Execute(const QString& sql, const QVariantList& values) {
    // Qt gives -1 when the driver cannot tell the number of rows, so a caller should not take
    // every non-zero result for a change.
    return Run(name_, sql, values).numRowsAffected();
}

// A Null value and a field the row does not have both come back as a null string.
QString FieldText(const QSqlRecord& row, const QString& field) {
    const QVariant v = row.value(field);
    return v.isNull() ? QString() : v.toString();
}

void LogSiteError(const QString& routine, const QString& description) {
    mdl_function::fnc_ErrorLog({0, WithoutPassword(description), QStringLiteral("mod_process")},
                               QStringLiteral("mod_process - ") + routine + QStringLiteral("_err"));
}

}  // namespace Mod_Process
