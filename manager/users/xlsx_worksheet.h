// The worksheet part of an .xlsx workbook: its cells, each as the text Excel shows for its
// value, with what the workbook's other parts say about them (shared strings, date styles, the
// date system).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "users/xlsx_cells.h"

namespace users {

// What the other parts of the workbook say about a cell's value.
struct XlsxCellFormats {
    bool date1904 = false;
    QStringList shared;            // the shared strings, by index
    std::vector<bool> dateStyles;  // by cell style: its number format shows a date or time

    // The text of a cell of type `type` and style `style` whose <v> or inline string is
    // `value`; `error` set for an error value or a shared string that does not exist.
    QString ValueText(XlsxType type, int style, const QString& value, bool& error) const;
    // The same for a cell of `rows`; nothing for an error.
    std::optional<QString> CellText(const XlsxRows& rows, const XlsxCell& cell) const;
};

// Reads up to `size` bytes of the part into `to`: the count read, 0 at the part's end, -1 when
// the part cannot be read on.
using XlsxPartRead = std::function<qint64(char* to, qint64 size)>;

// The cells of the worksheet part that `read` gives, a block at a time, into `rows`: those a
// spreadsheet program shows, the <c> of each <row> in the <sheetData> of the <worksheet>, all in
// the main namespace, read with markup compatibility (XlsxMarkup). A <c> anywhere else (in an
// extension list, an unchosen compatibility branch, another namespace) is none. False with
// `error` set for damaged XML, a cell outside any worksheet or more than kMaxXlsxCells cells,
// and false with `error` empty when `read` failed; `rows` is cleared then. Throws
// std::bad_alloc when memory runs out (as do `read` and ParseXlsxWorksheetInPieces).
bool ParseXlsxWorksheet(const XlsxPartRead& read, XlsxRows& rows, QString& error);

// The rows of a worksheet are most of its parse: cut into pieces of about `piece_bytes`, each
// parsed on a thread of its own. True with the same `rows` as ParseXlsxWorksheet gives; false
// when the part is damaged, `read` failed, or the part is not laid out so that its pieces read
// alone (a document type, another encoding than UTF-8, prefixed rows, a first row anywhere but
// among the worksheet's rows in the main namespace, rows without their numbers or out of order,
// a cut that an XML parser would not read as falling between two rows): the caller then reads
// the part again through ParseXlsxWorksheet, for its rows or its error. Small pieces keep little of
// the part in memory at once.
constexpr size_t kXlsxPieceBytes = 256 * 1024;
bool ParseXlsxWorksheetInPieces(const XlsxPartRead& read, XlsxRows& rows,
                                size_t piece_bytes = kXlsxPieceBytes);

}  // namespace users
