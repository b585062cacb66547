// The ones'-complement checksum that ICMP messages carry.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Summed over network-order words: store the result high byte first. A message that already
// carries its checksum sums to 0.
inline uint16_t InternetChecksum(const uint8_t* bytes, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (length & 1) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

}  // namespace platform
