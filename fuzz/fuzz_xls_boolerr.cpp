// The workbook reader's own walk of an .xls file (compound file, workbook stream, BOOLERR
// records) on files of any shape: no read past the input, and cells only where a sheet can
// have them.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "users/xls_boolerr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto cells = users::XlsBoolErrCells(file)) {
        for (const auto& [at, cell] : *cells) {
            // A record holds 16-bit row and column numbers.
            if (at.first > 0xFFFF || at.second > 0xFFFF) __builtin_trap();
            (void)cell;
        }
    }
    return 0;
}
