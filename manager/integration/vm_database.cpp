#include "integration/vm_database.h"

#include <QSqlError>
#include <QSqlQuery>

#include "config/error_log.h"
#include "config/setup_config.h"

namespace mod_process {

namespace {

const QString kConnectionName = QStringLiteral("IntegrationConnection");

void LogError(const QString& routine, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("mod_process")},
                               QStringLiteral("mod_process - ") + routine + QStringLiteral("_err"));
}

}  // namespace

QString Recordset::Text(int r, const QString& field) const {
    if (r < 0 || r >= RecordCount()) return {};
    const QVariant v = rows_[static_cast<size_t>(r)].value(field);
    return v.isNull() ? QString() : v.toString();
}

void Recordset::Open(std::vector<QSqlRecord> rows) {
    rows_ = std::move(rows);
    open_ = true;
}

void Recordset::Close() {
    rows_.clear();
    open_ = false;
}

QSqlDatabase IntegrationConnection() {
    if (!QSqlDatabase::contains(kConnectionName))
        return QSqlDatabase::addDatabase(QStringLiteral("QODBC"), kConnectionName);
    return QSqlDatabase::database(kConnectionName, false);
}

QString& IntegrationSql() {
    static QString sql;
    return sql;
}

QVariantList& IntegrationSqlValues() {
    static QVariantList values;
    return values;
}

Recordset& IntegrationRecordset() {
    static Recordset recordset;
    return recordset;
}

void fnc_vm_dbopen(bool open) {
    QSqlDatabase db = IntegrationConnection();
    if (db.isOpen()) db.close();
    if (!open) return;
    if (!db.isValid()) {
        LogError(QStringLiteral("fnc_vm_dbopen"), QStringLiteral("no ODBC driver"));
        return;
    }
    db.setDatabaseName(Setup().IntegrationConnectionText);
    if (!db.open()) LogError(QStringLiteral("fnc_vm_dbopen"), db.lastError().text());
}

void fnc_vm_dstable(bool open, Recordset& recordset) {
    recordset.Close();
    if (!open) return;
    QSqlDatabase db = IntegrationConnection();
    if (!db.isOpen()) {
        LogError(QStringLiteral("fnc_vm_dstable"), QStringLiteral("the connection is not open"));
        return;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(IntegrationSql())) {
        LogError(QStringLiteral("fnc_vm_dstable"), query.lastError().text());
        return;
    }
    for (int i = 0; i < IntegrationSqlValues().size(); ++i)
        query.bindValue(i, IntegrationSqlValues()[i]);
    if (!query.exec()) {
        LogError(QStringLiteral("fnc_vm_dstable"), query.lastError().text());
        return;
    }
    std::vector<QSqlRecord> rows;
    while (query.next()) rows.push_back(query.record());
    recordset.Open(std::move(rows));
}

}  // namespace mod_process
