/*
 * Moves the controller, holiday and time-zone tables between the main database and the
 * program-wide arrays. A Layout pairs each database column with the array that holds it, and Load
 * and Write work from that description alone. The public functions choose the layout, bound the
 * row count when writing and pass failures on, as a message box or, for the controller load, as a
 * text for the caller.
 */
#include "data/site_tables_db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <vector>

#include "config/setup_config.h"
#include "data/db_text.h"
#include "data/mod_database.h"
#include "data/site_tables.h"

namespace Mod_Database {

namespace {

// One in-memory column: reads and writes the text at an index.
using Cell = std::function<QString&(int index)>;

// Names and cells belong together by position: columns[c] is read into and written from cells[c].
// The cells refer to the program-wide arrays, so a copied Layout still reaches the same texts.
struct Layout {
    QString table;
    QStringList columns;
    std::vector<Cell> cells;  // one per column
    int max_rows;
};

// Captures the array by reference, which holds because the tables are statics that outlive each
// Layout.
template <size_t M>
Cell Of(std::array<QString, M>& column) {
    return [&column](int i) -> QString& { return column[i]; };
}

// Kind k is the entry at k - 1: kind 1 is HolSTime1, kind 5 MonSTime, kind 16 SatETime. A changed
// order would put the times under other kinds.
const char* const kTimeColumns[site::kTimeKinds] = {
    "HolSTime1", "HolETime1", "HolSTime2", "HolETime2", "MonSTime", "MonETime",
    "TueSTime",  "TueETime",  "WedSTime",  "WedETime",  "ThuSTime", "ThuETime",
    "FriSTime",  "FriETime",  "SatSTime",  "SatETime"};

Layout ControllerLayout() {
    site::ControllerTable& t = site::Controllers();
    if (Setup().ISCommTypeTcpIp == 1) {
        return {
            QStringLiteral("SetupTcpip"),
            {QStringLiteral("ControllerName"), QStringLiteral("ID"), QStringLiteral("Address"),
             QStringLiteral("Port"), QStringLiteral("Password"), QStringLiteral("Fire")},
            {Of(t.ControllerName), Of(t.ID), Of(t.Address), Of(t.Port), Of(t.Password), Of(t.Fire)},
            site::kMaxControllers};
    }
    // The database column Port goes to SerialPort here and to Port in the TCP/IP layout, so the
    // two modes do not overwrite each other's port texts.
    return {QStringLiteral("SetupSerial"),
            {QStringLiteral("ControllerName"), QStringLiteral("ID"), QStringLiteral("Port")},
            {Of(t.ControllerName), Of(t.ID), Of(t.SerialPort)},
            site::kMaxControllers};
}

Layout HolidayLayout(bool for_write) {
    site::HolidayTable& t = site::Holidays();
    Layout l{QStringLiteral("Holidays"),
             {QStringLiteral("HolidayDate"), QStringLiteral("HolidayName"), QStringLiteral("Used")},
             {Of(t.HolidayDate), Of(t.HolidayName), Of(t.Used)},
             site::kMaxHolidays};
    if (for_write) {  // the writer's column order
        // Both lists are swapped so that each name keeps its own cell. The date conversion in
        // fnc_WriteHolidayTable goes by this column number.
        l.columns.swapItemsAt(0, 1);
        std::swap(l.cells[0], l.cells[1]);
    }
    return l;
}

Layout TimezoneLayout() {
    site::TimezoneTable& t = site::Timezones();
    Layout l{QStringLiteral("Timezone"),
             {QStringLiteral("TimeZoneNo"), QStringLiteral("TimeZoneName")},
             {Of(t.TimeZoneNo), Of(t.TimeZoneName)},
             site::kMaxTimezones};
    // Adds the 16 times behind the two leading columns, so kind 1 becomes column 2 and kind 16
    // column 17. The kind is captured by value because the loop variable changes.
    for (int kind = 1; kind <= site::kTimeKinds; ++kind) {
        l.columns << QLatin1String(kTimeColumns[kind - 1]);
        l.cells.push_back([&t, kind](int i) -> QString& { return t.TimeZoneTime[i][kind]; });
    }
    return l;
}

// Reads every row into the cells. count_early: the count is reset before the statement runs
// (the controller loader) rather than after it succeeds. A failing row is not counted.
bool Load(const Layout& l, int16_t& count, bool count_early, QString& description) {
    // With the early reset, a closed connection or a failed SELECT leaves a count of 0; without it
    // the old count survives both.
    if (count_early) count = 0;
    QSqlDatabase db = MainConnection();
    if (!db.isOpen()) {
        description = NotOpenDescription();
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ") + l.columns.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM ") + l.table + QStringLiteral(" ORDER BY RowOrder"))) {
        description = q.lastError().text();
        return false;
    }
    // Slots above the new count are not cleared: after 8 rows and then 5, slots 6 to 8 still hold
    // the earlier texts, so readers must stop at the count.
    count = 0;
    const auto width = static_cast<int>(l.columns.size());
    QStringList row;
    while (q.next()) {
        // Tested before anything is stored, since max_rows is the last index of the arrays:
        // controller row 400 fits, row 401 ends the load with 400 counted.
        if (count >= l.max_rows) {
            description = QStringLiteral("%1 holds more than %2 rows").arg(l.table).arg(l.max_rows);
            return false;
        }
        // The row is gathered here first, so a Null in a later column leaves no half-filled row in
        // the arrays.
        row.clear();
        for (int c = 0; c < width; ++c) {
            const QVariant v = q.value(c);
            if (v.isNull()) {
                description = QStringLiteral("Null in %1 of row %2 of %3")
                                  .arg(l.columns[c])
                                  .arg(count + 1)
                                  .arg(l.table);
                return false;
            }
            row << DbText::FromValue(v);
        }
        // Raised before the cells are filled because the tables start at index 1: the first row
        // goes to slot 1.
        ++count;
        for (int c = 0; c < width; ++c) l.cells[c](count) = row[c];
    }
    // next() returns false both at the end of the rows and on an error; only lastError tells them
    // apart.
    if (q.lastError().isValid()) {
        description = q.lastError().text();
        return false;
    }
    return true;
}

// Deletes every row and inserts rows 1 to count numbered in order, all or nothing.
bool Write(const Layout& l, int count, QString& description,
           const std::function<QString(int column, const QString&)>& convert = {}) {
    QSqlDatabase db = MainConnection();
    // An empty delete statement is refused before the transaction starts, with the same
    // description as a closed connection.
    const QString remove = DeleteAllStatement(Setup().DatabaseType, l.table);
    if (!db.isOpen() || remove.isEmpty()) {
        description = NotOpenDescription();
        return false;
    }
    if (!db.transaction()) {
        description = db.lastError().text();
        return false;
    }
    // Failures after the transaction has begun end here, so that the deleted rows come back with
    // the rollback.
    auto fail = [&](const QSqlError& error) {
        description = error.text();
        db.rollback();
        return false;
    };
    QSqlQuery q(db);
    if (!q.exec(remove)) return fail(q.lastError());
    // One mark more than there are columns, for RowOrder: the six TCP/IP controller columns need
    // seven.
    QStringList marks(l.columns.size() + 1, QStringLiteral("?"));
    if (!q.prepare(QStringLiteral("INSERT INTO ") + l.table + QStringLiteral(" (RowOrder, ") +
                   l.columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + u')')) {
        return fail(q.lastError());
    }
    for (int i = 1; i <= count; ++i) {
        // RowOrder takes parameter 0, which moves column c to parameter c + 1. Load sorts by this
        // number, so each row returns to the index it was written from.
        q.bindValue(0, i);
        for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
            // A copy, so that a conversion changes what is stored and not the table in memory.
            QString value = l.cells[c](i);
            if (convert) value = convert(c, value);
            q.bindValue(c + 1, DbText::Bindable(value));
        }
        if (!q.exec()) return fail(q.lastError());
    }
    if (!db.commit()) return fail(db.lastError());
    return true;
}

}  // namespace

// The description is overwritten on success too, then with an empty text.
bool fnc_ReadControllerTable(QString* description) {
    QString text;
    const bool ok = Load(ControllerLayout(), site::Controllers().ControllerCount, true, text);
    if (description) *description = text;
    return ok;
}

void ShowReadControllerError(const QString& description) {
    DbText::ShowError(QStringLiteral("[ERROR] Read Controller Information Database Error"),
                      description);
}

bool fnc_WriteControllerTable() {
    QString description;
    site::ControllerTable& t = site::Controllers();
    // The count is a plain field that other code can set, so it is held to the array's range. A
    // count of 0 or less empties the database table.
    const int count = qBound(0, static_cast<int>(t.ControllerCount), site::kMaxControllers);
    if (Write(ControllerLayout(), count, description)) return true;
    DbText::ShowError(QStringLiteral("[ERROR] Write Controller Information Database Error"),
                      description);
    return false;
}

bool fnc_ReadHolidayTable() {
    QString description;
    if (Load(HolidayLayout(false), site::Holidays().HolidayCount, false, description)) return true;
    DbText::ShowError(QStringLiteral("[ERROR] Read Holiday DataBase Error"), description);
    return false;
}

bool fnc_WriteHolidayTable() {
    QString description;
    const int count =
        qBound(0, static_cast<int>(site::Holidays().HolidayCount), site::kMaxHolidays);
    // Column 1 of the writer's order is HolidayDate.
    auto dates = [](int column, const QString& v) {
        // Only the date column is normalized; name and used flag are stored as they are.
        return column == 1 ? DbText::NormalizeDate(v) : v;
    };
    if (Write(HolidayLayout(true), count, description, dates)) return true;
    DbText::ShowError(QStringLiteral("[ERROR] Write Holiday DataBase error"), description);
    return false;
}

bool fnc_ReadTimezoneTable() {
    QString description;
    if (Load(TimezoneLayout(), site::Timezones().TimezoneCount, false, description)) return true;
    DbText::ShowError(QStringLiteral("[ERROR] Read TimeZone DataBase Error"), description);
    return false;
}

bool fnc_WriteTimezoneTable() {
    QString description;
    const int count =
        qBound(0, static_cast<int>(site::Timezones().TimezoneCount), site::kMaxTimezones);
    if (Write(TimezoneLayout(), count, description)) return true;
    DbText::ShowError(QStringLiteral("[ERROR] Write TimeZone DataBase Error"), description);
    return false;
}

}  // namespace Mod_Database
