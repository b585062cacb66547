// The cells of a worksheet as its parsers read them, before they become its rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "users/xlsx_cells.h"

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

// The cells as read. Rows in order, as sheets are written, go straight into one block, each
// row's cells in column order; a row read after a later one turns what was read into a list of
// placed cells, which the rest joins.
class SheetCells {
  public:
    void Reserve(size_t cells) { block_.reserve(cells); }
    // False, adding nothing, past kMaxXlsxCells cells.
    bool Add(int32_t row, int32_t column, XlsxCell cell) {
        if (added_ == kMaxXlsxCells) return false;
        ++added_;
        cell.column = static_cast<uint16_t>(column);
        if (ordered_) {
            if (starts_.empty() || row > starts_.back().row) {
                EndRow();
                starts_.push_back({row, static_cast<uint32_t>(block_.size())});
            } else if (row < starts_.back().row) {
                Unorder();
            }
        }
        if (!ordered_) {
            placed_.push_back({row, cell});
            return true;
        }
        if (block_.size() > starts_.back().begin && block_.back().column >= cell.column)
            rowInOrder_ = false;
        block_.push_back(cell);
        return true;
    }
    // Back to nothing read, keeping the room made.
    void Clear() {
        block_.clear();
        starts_.clear();
        placed_.clear();
        ordered_ = rowInOrder_ = true;
        added_ = 0;
    }
    bool Empty() const { return starts_.empty() && placed_.empty(); }
    bool Ordered() const { return ordered_; }
    // Cells added, a cell read again at the same place counted again.
    size_t Added() const { return added_; }
    int32_t FirstRow() const { return starts_.empty() ? 0 : starts_.front().row; }
    int32_t LastRow() const { return starts_.empty() ? 0 : starts_.back().row; }

    // Into `rows`, replacing what it held.
    void Into(XlsxRowList& rows) {
        rows = {};
        if (ordered_)
            AppendTo(rows, 0);
        else
            rows.Assign(std::move(placed_));
    }
    // Rows in order, after those `rows` holds; their values' bytes from `offset`.
    void AppendTo(XlsxRowList& rows, uint32_t offset) {
        EndRow();
        rows.Append(std::move(block_), starts_, offset);
        starts_.clear();
    }

  private:
    // The last row's cells into column order, a later cell of a place replacing the earlier:
    // cells are rarely written out of order, so this is seldom needed.
    void EndRow() {
        if (rowInOrder_) return;
        rowInOrder_ = true;
        const auto begin = block_.begin() + starts_.back().begin;
        std::stable_sort(begin, block_.end(),
                         [](const XlsxCell& a, const XlsxCell& b) { return a.column < b.column; });
        auto kept = begin;
        for (auto at = begin; at != block_.end(); ++at) {
            if (at + 1 != block_.end() && (at + 1)->column == at->column) continue;
            *kept++ = *at;
        }
        block_.erase(kept, block_.end());
    }

    void Unorder() {
        for (size_t i = 0; i < starts_.size(); ++i) {
            const size_t end = i + 1 < starts_.size() ? starts_[i + 1].begin : block_.size();
            for (size_t at = starts_[i].begin; at < end; ++at)
                placed_.push_back({starts_[i].row, block_[at]});
        }
        std::vector<XlsxCell>().swap(block_);
        starts_.clear();
        ordered_ = false;
        rowInOrder_ = true;
    }

    std::vector<XlsxCell> block_;
    std::vector<XlsxRowStart> starts_;
    std::vector<XlsxPlacedCell> placed_;
    size_t added_ = 0;
    bool ordered_ = true;
    bool rowInOrder_ = true;  // the last row's cells stand in column order, one per column
};

}  // namespace users
