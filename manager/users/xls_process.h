// The cells of an .xls workbook's first worksheet, read by libfreexl in a short-lived child
// process: the library has read past its buffers on crafted files, and a workbook comes from
// anywhere, so it never parses one in the program's own memory. The child's memory and time are
// bounded; what it finds comes back through a pipe.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace users {

struct XlsCell {
    enum Kind : uint8_t { Whole, Number, Text };
    Kind kind = Text;
    int64_t whole = 0;
    double number = 0;
    QString text;
};

struct XlsCells {
    int rows = 0;  // the worksheet's dimensions as the workbook gives them
    int columns = 0;
    std::map<std::pair<uint32_t, uint32_t>, XlsCell> cells;  // (row, column) from 0
};

struct XlsLimits {
    int time_ms = 20000;
    int64_t memory_bytes = 1024LL * 1024 * 1024;  // beyond what the program already maps
    int64_t reply_bytes = 256LL * 1024 * 1024;
};

// The cells, or nothing with the reason in `error`: "not a readable .xls workbook (N)" with
// libfreexl's code, or with why the reader did not finish; "the workbook has no worksheet".
std::optional<XlsCells> ReadXlsCells(const QString& path, QString& error, XlsLimits limits = {});

}  // namespace users
