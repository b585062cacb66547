// The cells of a worksheet as its parsers read them, before they become its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "users/workbook_sheet.h"
#include "users/xlsx_worksheet.h"

namespace users {

// An ASCII cell reference: "AB12" is column 28, row 12, zero where it does not say. The count
// of bytes read: it stops at a byte of neither part, and at a column or row past the sheet's
// last, which it leaves as far as it read.
inline size_t ReadCellReference(std::string_view ref, int& column, int& row) {
    column = row = 0;
    size_t i = 0;
    for (; i < ref.size(); ++i) {
        const char upper = static_cast<char>(ref[i] & ~0x20);
        if (upper < 'A' || upper > 'Z') break;
        column = column * 26 + (upper - 'A' + 1);
        if (column > kMaxSheetColumns) return i;
    }
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kMaxSheetRows) return i;
    }
    return i;
}

// The type a cell's "t" attribute names; empty when it has none.
inline XlsxType XlsxTypeNamed(std::string_view t) {
    if (t == "s") return XlsxType::Shared;
    if (t == "str" || t == "inlineStr") return XlsxType::String;
    if (t == "b") return XlsxType::Bool;
    if (t == "e") return XlsxType::Error;
    if (t == "d") return XlsxType::Date;
    return XlsxType::Number;
}

// The cells as read. Rows in order, as sheets are written, go straight into one block; a row
// read after a later one turns what was read into a list of placed cells, which the rest joins.
class SheetCells {
  public:
    void Reserve(size_t cells) { block_.reserve(cells); }
    void Add(int32_t row, int32_t column, const XlsxCell& cell) {
        if (ordered_) {
            if (starts_.empty() || row > starts_.back().row)
                starts_.push_back({row, static_cast<uint32_t>(block_.size())});
            else if (row < starts_.back().row)
                Unorder();
        }
        if (!ordered_) {
            placed_.push_back({row, column, cell});
            return;
        }
        // A later cell of the same place replaces the earlier one.
        const size_t at = starts_.back().begin + static_cast<size_t>(column - 1);
        if (block_.size() <= at) block_.resize(at + 1);
        block_[at] = cell;
    }
    // Back to nothing read, keeping the room made.
    void Clear() {
        block_.clear();
        starts_.clear();
        placed_.clear();
        ordered_ = true;
    }
    bool Empty() const { return starts_.empty() && placed_.empty(); }
    bool Ordered() const { return ordered_; }
    int32_t FirstRow() const { return starts_.empty() ? 0 : starts_.front().row; }
    int32_t LastRow() const { return starts_.empty() ? 0 : starts_.back().row; }

    // Into `rows`, replacing what it held.
    void Into(XlsxRowList& rows) {
        rows = {};
        if (ordered_)
            AppendTo(rows, 0);
        else
            rows.Assign(placed_);
    }
    // Rows in order, after those `rows` holds; their values' bytes from `offset`.
    void AppendTo(XlsxRowList& rows, uint32_t offset) {
        rows.Append(std::move(block_), starts_, offset);
        starts_.clear();
    }

  private:
    void Unorder() {
        for (size_t i = 0; i < starts_.size(); ++i) {
            const size_t end = i + 1 < starts_.size() ? starts_[i + 1].begin : block_.size();
            for (size_t at = starts_[i].begin; at < end; ++at)
                if (block_[at].type != XlsxType::None)
                    placed_.push_back({starts_[i].row,
                                       static_cast<int32_t>(at - starts_[i].begin + 1),
                                       block_[at]});
        }
        std::vector<XlsxCell>().swap(block_);
        starts_.clear();
        ordered_ = false;
    }

    std::vector<XlsxCell> block_;
    std::vector<XlsxRowStart> starts_;
    std::vector<XlsxPlacedCell> placed_;
    bool ordered_ = true;
};

}  // namespace users
