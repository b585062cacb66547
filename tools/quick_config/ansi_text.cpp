#include "ansi_text.h"

#include "platform/codepage.h"

namespace zentrim {

namespace {

size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // a broken byte stands alone and converts to "?"
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
    if (auto text = platform::ToUtf8(ansi, platform::TerminalCodePage())) return *text;
    return std::string(ansi);
}

std::string Utf8ToAnsi(std::string_view utf8, size_t maxBytes) {
    std::string out;
    // One character at a time, so that a double-byte character is never split.
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string one =
            platform::FromUtf8(utf8.substr(i, n), platform::TerminalCodePage()).value_or("?");
        if (out.size() + one.size() > maxBytes) break;
        out += one;
        i += n;
    }
    return out;
}

}  // namespace zentrim
