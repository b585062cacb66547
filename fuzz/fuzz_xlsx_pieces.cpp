// The worksheet read in pieces against the whole parse of the same part: whenever the pieces
// are read, they read what the whole parse reads, cell for cell and byte for byte. The input is
// the piece size (two bytes, little-endian), the size of each read (one byte, in 64-byte steps)
// and the part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "users/xlsx_worksheet.h"
#include "xlsx_same_rows.h"

namespace {

users::XlsxPartRead Reader(std::string_view part, size_t most) {
    return [part, most, at = size_t{0}](char* to, qint64 size) mutable -> qint64 {
        const size_t n = std::min({static_cast<size_t>(size), most, part.size() - at});
        std::memcpy(to, part.data() + at, n);
        at += n;
        return static_cast<qint64>(n);
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t piece = data[0] | static_cast<size_t>(data[1]) << 8;
    const size_t read = (static_cast<size_t>(data[2]) + 1) * 64;
    const std::string_view part(reinterpret_cast<const char*>(data) + 3, size - 3);
    users::XlsxRows in_pieces;
    if (!users::ParseXlsxWorksheetInPieces(Reader(part, read), in_pieces, piece)) return 0;
    users::XlsxRows whole;
    QString error;
    if (!users::ParseXlsxWorksheet(Reader(part, read), whole, error) || !SameRows(in_pieces, whole))
        __builtin_trap();
    return 0;
}
