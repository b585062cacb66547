// The quick read of worksheet rows against expat on rows of any shape: whatever it reads, the
// XML parse of the same rows in the main namespace's worksheet reads alike, cell for cell and
// byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "users/xlsx_row_scan.h"
#include "users/xlsx_worksheet.h"
#include "xlsx_same_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view rows(reinterpret_cast<const char*>(data), size);
    // Two prefixes of one namespace, as a sheet may bind them.
    static const std::string kPrefixes[] = {"x14ac", "y"};
    users::XlsxRows scanned;
    users::SheetCells cells;
    if (!users::ScanXlsxRows(rows, scanned.bytes, cells, kPrefixes)) return 0;
    cells.Into(scanned.rows);

    const std::string xml =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:x14ac=\"urn:x\" xmlns:y=\"urn:x\"><sheetData>" +
        std::string(rows) + "</sheetData></worksheet>";
    size_t at = 0;
    const users::XlsxPartRead read = [&](char* to, qint64 most) -> qint64 {
        const size_t n = std::min(static_cast<size_t>(most), xml.size() - at);
        std::memcpy(to, xml.data() + at, n);
        at += n;
        return static_cast<qint64>(n);
    };
    users::XlsxRows parsed;
    QString error;
    if (!users::ParseXlsxWorksheet(read, parsed, error) || !SameRows(scanned, parsed))
        __builtin_trap();
    return 0;
}
