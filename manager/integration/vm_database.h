// The one connection to the site's external database and the shared result sets every query
// on it goes through: set IntegrationSql (and its bound values), fnc_vm_dbopen(true),
// fnc_vm_dstable(true, a result set), read the rows, fnc_vm_dbopen(false).
#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace mod_process {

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

// The connection, opened from the settings' IntegrationConnectionText.
QSqlDatabase IntegrationConnection();
// The SQL text the next fnc_vm_dstable opens, and the values bound to its "?" in order; the
// caller sets both just before.
QString& IntegrationSql();
QVariantList& IntegrationSqlValues();
Recordset& IntegrationRecordset();

// True closes the connection and opens it again; false closes it. A failure goes to the error
// log ("mod_process - fnc_vm_dbopen_err"), without a box; the connection stays closed.
void fnc_vm_dbopen(bool open);

// True closes the result set and opens it on IntegrationSql over the connection; false closes
// it. A failure goes to the error log ("mod_process - fnc_vm_dstable_err") and leaves the
// result set closed.
void fnc_vm_dstable(bool open, Recordset& recordset);

}  // namespace mod_process
