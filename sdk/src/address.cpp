/*
 * Turns dotted text into one 32-bit number, a group per pass, and stores it only after the whole
 * text has passed, so a refusal leaves the caller's value alone.
 */
#include "address.h"

namespace sdk {

bool ParseIpv4(const std::string& text, uint32_t* address) {
    uint32_t value = 0;
    int groups = 0;
    size_t i = 0;
    while (groups < 4) {
        size_t digits = 0;
        uint32_t group = 0;
        // A fourth digit is still read so that 1234 is refused as too long, and group stays below
        // 10000.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            group = group * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
            ++digits;
        }
        // A leading zero reads as octal elsewhere: refuse it rather than guess.
        if (digits == 0 || digits > 3 || group > 255 || (digits > 1 && text[i - digits] == '0'))
            return false;
        value = (value << 8) | group;
        if (++groups < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    if (i != text.size()) return false;
    *address = value;
    return true;
}

}  // namespace sdk
