// The site's external database: the shared connection and result set the windows query through
// (set IntegrationSql and its bound values, fnc_vm_dbopen(true), fnc_vm_dstable(true, a result
// set), read the rows, fnc_vm_dbopen(false)), and the connections of the site jobs and
// look-ups, each its own, with a rest after a failed open so a down server cannot stall every
// polling pass.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Mod_Process {

// A result read whole when it is opened, so its record count is known at once.
class Recordset {
  public:
    bool IsOpen() const { return open_; }
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    // The rows in the order the query gave them.
    const std::vector<QSqlRecord>& Rows() const { return rows_; }
    // A field of row r as text; Null and a missing field give the empty text.
    QString Text(int r, const QString& field) const;

    void Open(std::vector<QSqlRecord> rows);
    void Close();

  private:
    std::vector<QSqlRecord> rows_;
    bool open_ = false;
};

// Seconds a login may take before the open counts as failed.
inline constexpr int kLoginTimeoutSeconds = 5;
// After a failed open the jobs and look-ups leave the server alone this long.
inline constexpr int kRestSeconds = 60;
// Seconds a statement of a job or look-up may run (a lock the site holds, a slow server)
// before it is cancelled and counts as failed.
inline constexpr int kQueryTimeoutSeconds = 3;

// The connection, opened from the settings' IntegrationConnectionText.
QSqlDatabase IntegrationConnection();
// The SQL text the next fnc_vm_dstable opens, and the values bound to its "?" in order; the
// caller sets both just before.
QString& IntegrationSql();
QVariantList& IntegrationSqlValues();
Recordset& IntegrationRecordset();

// True closes the connection and opens it again; false closes it. A failure goes to the error
// log ("mod_process - fnc_vm_dbopen_err", once per outage), without a box; the connection
// stays closed. True when it is open.
bool fnc_vm_dbopen(bool open);

// True closes the result set and opens it on IntegrationSql over the connection; false closes
// it. A failure goes to the error log ("mod_process - fnc_vm_dstable_err") and leaves the
// result set closed.
void fnc_vm_dstable(bool open, Recordset& recordset);

// The rows of one parameterised statement over the connection, opened for it and closed after
// as fnc_vm_dbopen and fnc_vm_dstable do, with their error log; nothing when either fails.
std::optional<std::vector<QSqlRecord>> fnc_vm_rows(const QString& sql,
                                                   const QVariantList& values = {});

// The clock of the rest after a failed open; tests set their own.
std::function<QDateTime()>& SiteClock();
// True while the rest after a failed open lasts.
bool SiteResting();
// Forgets any outage (a new run, or a test).
void ResetSiteOutage();

// The boxes a site user shows once per outage of its own.
enum class SiteBox { History, VanishedRow };
// True the first time since the box's outage began (the caller shows it), false after.
bool FirstOfOutage(SiteBox box);
// The box's outage is over: the next failure shows it again.
void EndOutage(SiteBox box);

// A job's failure for the error log, once per outage of that job: the first failure since the
// job last succeeded is written, the rest are not.
void LogJobFailure(const QString& routine, const QString& description);
// The job ran through: its next failure is logged again.
void JobSucceeded(const QString& routine);

// The text with the site password (of IntegrationConnectionText) blanked out, for logs and
// boxes.
QString WithoutPassword(const QString& text);

// A failed statement of a job: its text for the error log.
class SiteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One job's or look-up's own connection to the site database, so another user running while
// window events are pumped cannot close it under the job; closed on every path.
class SiteConnection {
  public:
    SiteConnection();
    ~SiteConnection();
    SiteConnection(const SiteConnection&) = delete;
    SiteConnection& operator=(const SiteConnection&) = delete;

    // False while the rest after a failed open lasts, or when this open fails (logged once per
    // outage as "mod_process - fnc_vm_dbopen_err").
    bool Open();
    // The rows of one parameterised statement, each statement cancelled after
    // kQueryTimeoutSeconds. Throws SiteError.
    std::vector<QSqlRecord> Select(const QString& sql, const QVariantList& values = {});
    // One parameterised statement; the number of rows it changed. Throws SiteError.
    int Execute(const QString& sql, const QVariantList& values = {});

  private:
    QString name_;
};

// A field of a row as text; Null and a missing field give the empty text.
QString FieldText(const QSqlRecord& row, const QString& field);

// Appends one block to the error log under "mod_process - <routine>_err", password blanked.
void LogSiteError(const QString& routine, const QString& description);

}  // namespace Mod_Process
