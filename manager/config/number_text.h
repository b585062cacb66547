// Number texts: the lenient leading number of a text (Val) and rounding half to even into a
// whole type (CInt, CLng), the rules settings and language files are read by. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace NumberText {

// The leading number of the text: blanks, tabs and line feeds anywhere are skipped, "&H" and
// "&O" mark hexadecimal and octal; no number gives 0.
double Val(std::string_view text);

// The value rounded half to even, when it lies within [lo, hi].
std::optional<int32_t> Round(double value, int32_t lo, int32_t hi);

// A whole decimal number and nothing else (blanks around it allowed), within [lo, hi].
std::optional<int32_t> StrictInt(std::string_view text, int32_t lo, int32_t hi);

}  // namespace NumberText
