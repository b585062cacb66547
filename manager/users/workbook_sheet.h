// The first worksheet of an open workbook as WorkbookReader reads it, whatever the format: the
// interface each format's sheet implements, and Excel's limits that every sheet keeps to.
#pragma once

#include <QString>
#include <optional>

namespace users {

// Excel's own limits; anything beyond them is a damaged file, not a bigger sheet.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;

// Rows and columns as WorkbookReader counts them; the cells held in memory. Cell is called from
// several threads at once, so it only reads.
class WorkbookSheet {
  public:
    virtual ~WorkbookSheet() = default;
    virtual int LastRow() const = 0;
    virtual std::optional<QString> Cell(int row, int column) const = 0;
    // See WorkbookReader::SameCell; a sheet that cannot tell cheaply says false.
    virtual bool SameCell(int, int, int) const { return false; }
};

}  // namespace users
