// Texts of the terminals' 8-bit code page (QZ_SDK_CODEPAGE, CP1252 when unset) to and from
// the UTF-8 that the dialog shows.
#pragma once

#include <string>
#include <string_view>

namespace zentrim {

std::string AnsiToUtf8(std::string_view ansi);
// The text in the code page, cut at a character boundary to at most maxBytes bytes.
std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes);

}  // namespace zentrim
