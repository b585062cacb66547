// MAC and IPv4 addresses as the technician types them.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace vmset {

using MacBytes = std::array<uint8_t, 6>;

// "%02X-%02X-%02X-%02X-%02X-%02X", the bytes in order.
QString MacAddr2Str(const MacBytes& mac);
// Six two-digit hexadecimal groups joined by "-" (either case); 0 for anything else.
int MacAddrFromStr(const QString& text, MacBytes& mac);
// Dotted form, the high byte first.
QString IPAddr2Str(uint32_t address);
// Four dot-separated groups of up to three digits, each 0..255 (an empty group reads as 0);
// 0 for anything else.
int IPAddrFromStr(const QString& text, uint32_t& address);

}  // namespace vmset
