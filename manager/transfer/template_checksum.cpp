/*
 * Sums the leading bytes of a template and formats or truncates numbers, with no shared state.
 */
#include "transfer/template_checksum.h"

#include <algorithm>
#include <cmath>

#include "templates/template_file.h"

namespace Mod_Database {

uint32_t fnc_TemplateCheckSum(std::span<const uint8_t> bytes, int16_t length) {
    // A negative length becomes 0 before the cast, which would otherwise turn it into a huge size.
    const size_t n = std::min(bytes.size(), static_cast<size_t>(std::max<int16_t>(length, 0)));
    return TemplateFile::TemplateChecksum(bytes.first(n));
}

QString fnc_ToBinaryString32(uint64_t value) {
    QString digits;
    // 6 yields 0, 1, 1, prepended to "110"; 0 skips the loop and becomes all padding.
    while (value >= 1) {
        const uint64_t half = value / 2;
        digits.prepend(QChar(u'0' + static_cast<char16_t>(value - 2 * half)));
        value = half;
    }
    return digits.rightJustified(32, u'0');
}

double fnc_IntPart(double value) {
    return std::trunc(value);
}

}  // namespace Mod_Database
