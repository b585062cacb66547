// Text in legacy 8-bit code pages (CP949 for Korean) turned into UTF-8 and back through iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The legacy code page of the terminals' 8-bit texts: QZ_SDK_CODEPAGE (an iconv name), CP1252
// when it is unset or empty. Read at every call, so a change takes effect at once.
const char* TerminalCodePage();

bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8, converted from the given code page; nothing when a byte sequence is not
// valid in it or the code page is unknown.
std::optional<std::string> ToUtf8(std::string_view bytes, const char* codepage);

// The bytes from one iconv encoding into another; a sequence the target lacks, or a broken
// one, passes over one unit of input (a trailing part unit is dropped) and becomes mark, given
// in the target encoding. Nothing when an encoding is unknown.
std::optional<std::string> ConvertMarked(std::string_view bytes, const char* from, const char* to,
                                         size_t unit, std::string_view mark);

// UTF-8 text as it is, else the legacy code page's reading of it.
std::optional<std::string> DecodeText(std::string_view bytes, const char* legacy_codepage);

// UTF-8 text in the given code page; a character the code page lacks, and a byte that is not
// valid UTF-8, becomes "?". Nothing when the code page is unknown.
std::optional<std::string> FromUtf8(std::string_view utf8, const char* codepage);

}  // namespace platform
