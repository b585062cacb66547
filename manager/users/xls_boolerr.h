// The boolean and error cells of an .xls workbook's first worksheet, which libfreexl reads as
// plain numbers: found in the workbook stream's BOOLERR records.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace users {

struct BoolErrCell {
    bool error = false;  // else a boolean
    bool value = false;  // the boolean's value
};

// (row, column) counted from 0. Nothing when the file is not a compound file with a BIFF8
// workbook stream that can be followed; an empty map when the sheet has no such cells.
std::optional<std::map<std::pair<uint32_t, uint32_t>, BoolErrCell>> XlsBoolErrCells(
    const QByteArray& file);

}  // namespace users
