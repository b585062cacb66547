// The cells of an .xlsx worksheet as its two readers (the quick row scan and the XML parse) lay
// them out, before any text is made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "users/workbook_sheet.h"

namespace users {

// The most cells a worksheet may hold: many times a full user list, and a few hundred MB at most
// however they are laid out. A sheet with more is refused rather than held.
constexpr size_t kMaxXlsxCells = size_t{1} << 22;

// A cell's type as its "t" attribute says: "s", "str" or "inlineStr", "b", "e", "d", and a
// number for "n", any other type or none.
enum class XlsxType : uint8_t { None, Shared, String, Bool, Error, Date, Number };

// A cell as the worksheet part holds it: the bytes of its <v> or inline string, kept until its
// text is asked for.
struct XlsxCell {
    uint32_t offset = 0, size = 0;  // in XlsxRows::bytes
    int32_t style = 0;
    XlsxType type = XlsxType::None;
    uint16_t column = 0;  // from 1
};
static_assert(sizeof(XlsxCell) == 16, "a sheet holds millions of cells");

// A cell as read, with its row counted from 1.
struct XlsxPlacedCell {
    int32_t row = 0;
    XlsxCell cell;
};

// Rows read in order, laid out one after another in a block of cells: each row's number (from
// 1) and where its cells begin in the block. A row runs up to the next one's start.
struct XlsxRowStart {
    int32_t row = 0;
    uint32_t begin = 0;
};

// Rows counted from 0, each holding only the cells present, one per column and in column order:
// a single value far to the right costs one cell, not the row's width. The cells of a run of
// rows stand in one block: a sheet has tens of thousands of rows.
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
    // The cell of `row` (from 0) in `column` (from 1); null where the row holds none.
    const XlsxCell* Find(size_t row, int column) const;

    // The cells in the order read; a later cell of the same place replaces an earlier one.
    // Replaces what the list held.
    void Assign(std::vector<XlsxPlacedCell> cells);
    // Rows that follow the last row held, as `starts` lays them out in `block` (each row's
    // cells in column order, one per column), their value offsets raised by `offset`.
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

}  // namespace users
