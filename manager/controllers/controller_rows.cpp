/*
 * Checks controller rows and moves them between a grid and plain string lists. FieldError judges
 * one row by a field table for its type, Duplicate compares it with others, and RowError and
 * FirstBadRow run them in that order, so a row with a bad field is reported for that first. The
 * grid functions count rows from 1 and skip table column 0, so cell c of the grid is element c - 1
 * of a Row.
 */
#include "controllers/controller_rows.h"

#include <QTableWidget>
#include <optional>

#include "config/mod_languagetable.h"

namespace controllers {

namespace {

using Mod_LanguageTable::Text;

// A decimal number without sign, blank or leading zero, so that equal IDs are equal texts.
std::optional<int> Whole(const QString& text, int lo, int hi) {
    // Four digits at most keep the value at 9999 or below, so the sum in the loop cannot overflow.
    if (text.isEmpty() || text.size() > 4) return std::nullopt;
    if (text.size() > 1 && text[0] == u'0') return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

struct Field {
    int column;  // index in the row
    int label;   // text number
    const char* range;
    int lo, hi;  // lo > hi: not a number
};

// Checked in the order the add reports missing boxes.
const Field kTcpipFields[] = {{0, 194, "", 1, 0},
                              {1, 98, "(1-900)", 1, 900},
                              {2, 199, "", 1, 0},
                              {3, 200, "(1004-9999)", 1004, 9999},
                              {4, 113, "(0-9999)", 0, 9999}};
const Field kSerialFields[] = {
    {0, 194, "", 1, 0}, {1, 98, "(1-900)", 1, 900}, {2, 202, "(1-30)", 1, 30}};

// The label number picks the test: 194 takes any text that is not empty and has no comma, 199
// takes an address, and the rest must be whole numbers from lo to hi.
bool Sound(const Field& f, const QString& value) {
    if (f.label == 194) return !value.isEmpty() && !value.contains(u',');
    if (f.label == 199) return IsIpv4(value);
    return Whole(value, f.lo, f.hi).has_value();
}

// A row shorter than its type's columns reads as empty cells; SetGridRow relies on this to clear a
// grid row when given an empty Row.
QString Cell(const Row& row, int column) {
    return column < row.size() ? row[column] : QString();
}

}  // namespace

bool IsIpv4(const QString& text) {
    const QStringList groups = text.split(u'.');
    if (groups.size() != 4) return false;
    for (const QString& g : groups)
        if (g.size() > 3 || !Whole(g, 0, 255)) return false;
    return true;
}

QString FieldError(CommType type, const Row& row) {
    const auto check = [&row](const auto& fields) -> QString {
        for (const Field& f : fields) {
            if (Sound(f, Cell(row, f.column))) continue;
            return Text(f.label) + QLatin1String(f.range) + u' ' + Text(272);
        }
        return {};
    };
    return type == CommType::Tcpip ? check(kTcpipFields) : check(kSerialFields);
}

bool Duplicate(CommType type, const std::vector<Row>& rows, const Row& row, int self) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (i == self) continue;
        // IDs are compared as text, which is enough once FieldError has passed them: "7" is
        // accepted and "07" is not. Two empty cells would also count as equal, so the field check
        // comes first.
        if (Cell(rows[i], 1) == Cell(row, 1)) return true;
        if (type == CommType::Tcpip && Cell(rows[i], 2) == Cell(row, 2)) return true;
    }
    return false;
}

QString CautionText(CommType type) {
    return type == CommType::Tcpip
               ? QStringLiteral("Caution:  ID and IP Address must be unique Number")
               : QStringLiteral("Caution: ID must be unique Number");
}

QString RowError(CommType type, const std::vector<Row>& rows, const Row& row, int self) {
    QString error = FieldError(type, row);
    if (error.isEmpty() && Duplicate(type, rows, row, self)) error = CautionText(type);
    return error;
}

int FirstBadRow(CommType type, const std::vector<Row>& rows, QString* message) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        QString error = FieldError(type, rows[i]);
        // The later of two equal rows is the one to mend.
        const std::vector<Row> earlier(rows.begin(), rows.begin() + i);
        // Row i is not in the list of earlier rows, so there is no index of its own to skip and
        // self is -1.
        if (error.isEmpty() && Duplicate(type, earlier, rows[i], -1)) error = CautionText(type);
        if (error.isEmpty()) continue;
        if (message) *message = error;
        return i;
    }
    return -1;
}

Row GridRow(const QTableWidget& grid, CommType type, int row) {
    Row cells;
    for (int c = 1; c <= DataColumns(type); ++c) {
        const QTableWidgetItem* item = grid.item(row - 1, c);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

void SetGridRow(QTableWidget& grid, CommType type, int row, const Row& cells) {
    for (int c = 1; c <= DataColumns(type); ++c) {
        QTableWidgetItem* item = grid.item(row - 1, c);
        if (!item) {
            item = new QTableWidgetItem;
            grid.setItem(row - 1, c, item);
        }
        item->setText(Cell(cells, c - 1));
    }
}

std::vector<Row> RowsInUse(const QTableWidget& grid, CommType type) {
    std::vector<Row> rows;
    for (int r = 1; r <= std::min(grid.rowCount(), kGridRows); ++r) {
        Row cells = GridRow(grid, type, r);
        // The first empty name ends the list, so a filled row below a gap is not returned. Each
        // Row has at least three cells, so cells[0] exists.
        if (cells[0].isEmpty()) break;
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace controllers
