/*
 * Converts MAC and IPv4 addresses between text and binary. Both parsers return 1 or 0. They write
 * their output argument only after the whole text has passed, so a refused entry leaves the
 * caller's address intact.
 */
#include "address_text.h"

#include "legacy_text.h"

namespace vmset {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QString MacAddr2Str(const MacBytes& mac) {
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                             mac[4], mac[5]);
}

int MacAddrFromStr(const QString& text, MacBytes& mac) {
    const QByteArray s = ToLegacy(text);
    if (s.size() != 17) return 0;
    MacBytes out{};
    for (int i = 0; i < 6; ++i) {
        // Each group takes three characters, so group 5 reads 15 and 16, the last of the 17.
        const int hi = HexDigit(s[3 * i]);
        const int lo = HexDigit(s[3 * i + 1]);
        if (hi < 0 || lo < 0) return 0;
        if (i < 5 && s[3 * i + 2] != '-') return 0;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    mac = out;
    return 1;
}

QString IPAddr2Str(uint32_t address) {
    return QString::asprintf("%d.%d.%d.%d", address >> 24 & 0xFF, address >> 16 & 0xFF,
                             address >> 8 & 0xFF, address & 0xFF);
}

int IPAddrFromStr(const QString& text, uint32_t& address) {
    int groups[4] = {0, 0, 0, 0};
    int digits = 0;
    int group = 0;
    for (const QChar ch : text) {
        if (ch == '.') {
            if (++group > 3) return 0;
            digits = 0;
            continue;
        }
        if (ch < '0' || ch > '9') return 0;
        if (++digits > 3) return 0;
        // For "256" the value goes 2, 25, 256 and is refused at the third digit.
        groups[group] = groups[group] * 10 + (ch.unicode() - '0');
        // A group above 255 would carry into the next octet and address another terminal.
        if (groups[group] > 255) return 0;
    }
    // Three dots are required: "10.0.1" ends with group 2 and is refused.
    if (group != 3) return 0;
    address = static_cast<uint32_t>(groups[0]) << 24 | static_cast<uint32_t>(groups[1]) << 16 |
              static_cast<uint32_t>(groups[2]) << 8 | static_cast<uint32_t>(groups[3]);
    return 1;
}

}  // namespace vmset
