/*
 * Serves the cells of an .xls worksheet as text by row and column. Open fills two maps with the
 * same keys, the values from ReadXlsCells and the boolean and error marks from XlsBoolErrCells,
 * and Cell consults the marks first. Open must succeed before the sheet is used, which
 * OpenXlsSheet sees to.
 */
#include "users/xls_sheet.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "config/regular_file.h"
#include "users/cell_text.h"
#include "users/xls_boolerr.h"
#include "users/xls_process.h"

namespace users {

namespace {

// The cells stay in memory; the child process has ended before the sheet is used.
class XlsSheet : public WorkbookSheet {
  public:
    bool Open(const QString& path, QString& error) {
        auto cells = ReadXlsCells(path, error);
        if (!cells) return false;
        cells_ = std::move(*cells);
        rows_ = std::min(cells_.rows, kMaxSheetRows);
        // libfreexl gives booleans and error values as numbers; the records tell them apart.
        QFile file(path);
        // The marks only refine the values: if the file cannot be opened again or its records
        // cannot be followed, the sheet still opens and boolErr_ stays empty.
        if (OpenRegularFile(file, QIODevice::ReadOnly)) {
            if (auto marks = XlsBoolErrCells(file.readAll())) boolErr_ = std::move(*marks);
        }
        return true;
    }
    int LastRow() const override { return rows_; }
    std::optional<QString> Cell(int row, int column) const override {
        // Callers count from 1 and the maps from 0, so cell (1, 1) is looked up as {0, 0}. A place
        // outside the sheet gives an empty string, as an empty cell does; nullopt is kept for
        // error values.
        if (row < 1 || row > rows_ || column < 1 || column > cells_.columns) return QString();
        const std::pair<uint32_t, uint32_t> at{static_cast<uint32_t>(row - 1),
                                               static_cast<uint32_t>(column - 1)};
        const auto marked = boolErr_.find(at);
        if (marked != boolErr_.end()) {
            if (marked->second.error) return std::nullopt;
            return marked->second.value ? QStringLiteral("True") : QStringLiteral("False");
        }
        const auto it = cells_.cells.find(at);
        if (it == cells_.cells.end()) return QString();
        switch (it->second.kind) {
            case XlsCell::Whole:
                return QString::number(it->second.whole);
            case XlsCell::Number:
                return NumberCellText(it->second.number);
            case XlsCell::Text:
                return it->second.text;
        }
        // Each Kind returns above; this covers a value outside the enum.
        return QString();
    }

  private:
    XlsCells cells_;
    std::map<std::pair<uint32_t, uint32_t>, BoolErrCell> boolErr_;
    int rows_ = 0;
};

}  // namespace

std::unique_ptr<WorkbookSheet> OpenXlsSheet(const QString& path, QString& error) {
    auto sheet = std::make_unique<XlsSheet>();
    if (!sheet->Open(path, error)) return nullptr;
    return sheet;
}

}  // namespace users
