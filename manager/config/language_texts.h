// The built-in English texts of the text table. Plain C++ (UTF-8).
#pragma once

namespace LanguageTexts {

inline constexpr int kTableSize = 307;    // entries 0 to 306
inline constexpr int kBuiltInLast = 305;  // built-in texts fill 1 to 305

extern const char* const kBuiltIn[kBuiltInLast + 1];

}  // namespace LanguageTexts
