// The worksheet part of an .xlsx workbook: its cells, each as the text Excel shows for its
// value, with what the workbook's other parts say about them (shared strings, date styles, the
// date system).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace users {

// A cell's type as its "t" attribute says: "s", "str" or "inlineStr", "b", "e", "d", and a
// number for "n", any other type or none.
enum class XlsxType : uint8_t { None, Shared, String, Bool, Error, Date, Number };

// A cell as the worksheet part holds it: the bytes of its <v> or inline string, kept until its
// text is asked for. Type None is no cell (absent, or formatted but empty).
struct XlsxCell {
    uint32_t offset = 0, size = 0;  // in XlsxRows::bytes
    int32_t style = 0;
    XlsxType type = XlsxType::None;
};

// A cell as read, with its place: row and column counted from 1.
struct XlsxPlacedCell {
    int32_t row = 0, column = 0;
    XlsxCell cell;
};

// Rows read in order, laid out one after another in a block of cells: each row's number (from
// 1) and where its cells begin in the block. A row runs up to the next one's start.
struct XlsxRowStart {
    int32_t row = 0;
    uint32_t begin = 0;
};

// Rows and, in each, columns counted from 0; a row holds cells up to its last used one. The
// cells of a run of rows stand in one block: a sheet has tens of thousands of rows.
class XlsxRowList {
  public:
    XlsxRowList() = default;
    XlsxRowList(XlsxRowList&&) = default;
    XlsxRowList& operator=(XlsxRowList&&) = default;
    XlsxRowList(const XlsxRowList&) = delete;  // the rows point into the blocks
    XlsxRowList& operator=(const XlsxRowList&) = delete;

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::span<const XlsxCell> operator[](size_t row) const { return rows_[row]; }

    // The cells in the order read, each into its row and column; a later cell of the same
    // place replaces an earlier one. Replaces what the list held.
    void Assign(std::span<const XlsxPlacedCell> cells);
    // Rows that follow the last row held, as `starts` lays them out in `block`, their value
    // offsets raised by `offset`.
    void Append(std::vector<XlsxCell> block, std::span<const XlsxRowStart> starts, uint32_t offset);

  private:
    std::vector<std::vector<XlsxCell>> blocks_;
    std::vector<std::span<const XlsxCell>> rows_;
};

// The values' bytes stand one after another in `bytes`.
struct XlsxRows {
    std::string bytes;
    XlsxRowList rows;
};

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

// The cells of the worksheet part that `read` gives, a block at a time, into `rows`. False with
// `error` set for damaged XML or a cell outside any worksheet, and false with `error` empty
// when `read` failed; `rows` is cleared then.
bool ParseXlsxWorksheet(const XlsxPartRead& read, XlsxRows& rows, QString& error);

// The rows of a worksheet are most of its parse: cut into pieces of about `piece_bytes`, each
// parsed on a thread of its own. True with the same `rows` as ParseXlsxWorksheet gives; false
// when the part is damaged, `read` failed, or the part is not laid out so that its pieces read
// alone (a document type, another encoding, prefixed names, rows without their numbers or out
// of order): the caller then reads the part again through ParseXlsxWorksheet, for its rows or
// its error. Small pieces keep little of the part in memory at once.
constexpr size_t kXlsxPieceBytes = 256 * 1024;
bool ParseXlsxWorksheetInPieces(const XlsxPartRead& read, XlsxRows& rows,
                                size_t piece_bytes = kXlsxPieceBytes);

}  // namespace users
