// Conversion between UTF-16 and the legacy 8-bit code page the terminals' texts use
// (QZ_SDK_CODEPAGE, an iconv name; CP1252 when unset).
#pragma once

#include <string>

namespace sdk {

std::string ToLegacy(const std::u16string& text);
std::u16string FromLegacy(const std::string& text);

}  // namespace sdk
