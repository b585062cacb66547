// The rows of the controller list as its editors hold them (the data cells of one grid row, in
// column order), and their checks: every field within the range its label shows, IDs and, for
// TCP/IP, addresses unique.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QTableWidget;

namespace controllers {

enum class CommType { Serial, Tcpip };

constexpr int kGridRows = 400;
constexpr int kTcpipColumns = 6;   // name, ID, address, port, password, fire group
constexpr int kSerialColumns = 3;  // name, ID, serial port

using Row = QStringList;

inline int DataColumns(CommType type) {
    return type == CommType::Tcpip ? kTcpipColumns : kSerialColumns;
}

// Four groups 0-255 without leading zeros, the form the SDK takes.
bool IsIpv4(const QString& text);

// The first bad field's label with its range, a blank and "ERROR"; empty when all are sound.
QString FieldError(CommType type, const Row& row);

// True when another row of `rows` than index `self` (-1: none) has the row's ID, or for
// TCP/IP its address.
bool Duplicate(CommType type, const std::vector<Row>& rows, const Row& row, int self);

// The tab's caution text, shown for a duplicate.
QString CautionText(CommType type);

// Field error, else the caution text for a duplicate; empty for a sound row.
QString RowError(CommType type, const std::vector<Row>& rows, const Row& row, int self);

// The index of the first row that fails, with its message (a row repeating an earlier one's
// ID or address fails); -1 when every row is sound.
int FirstBadRow(CommType type, const std::vector<Row>& rows, QString* message);

// Grid rows 1 down to the first with an empty name (table rows from 0, the title row being
// the header), their data columns 1 to n.
std::vector<Row> RowsInUse(const QTableWidget& grid, CommType type);
Row GridRow(const QTableWidget& grid, CommType type, int row);
void SetGridRow(QTableWidget& grid, CommType type, int row, const Row& cells);

}  // namespace controllers
