/*
 * Converts text between UTF-16 and the terminal's code page, both ways through
 * platform::ConvertMarked; a conversion that yields no value becomes an empty string.
 */
#include "codepage.h"

#include <cstring>

#include "platform/codepage.h"

namespace sdk {

std::string ToLegacy(const std::u16string& text) {
    return platform::ConvertMarked(
               std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2),
               "UTF-16LE", platform::TerminalCodePage(), 2, "?")
        .value_or(std::string());
}

std::u16string FromLegacy(const std::string& text) {
    // The mark's length is given as 2 because its second byte is zero, which would end a plain C
    // string.
    const std::string bytes = platform::ConvertMarked(text, platform::TerminalCodePage(),
                                                      "UTF-16LE", 1, std::string_view("?\0", 2))
                                  .value_or(std::string());
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

}  // namespace sdk
