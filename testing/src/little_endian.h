// Little-endian 16- and 32-bit values in byte buffers: the order of every number the fake
// terminal puts on the wire or keeps in its records (frame markers excepted).
#pragma once

#include <cstdint>
#include <vector>

namespace fake::le {

inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    Put32(out.data() + out.size() - 4, v);
}
inline std::vector<uint8_t> Bytes32(uint32_t v) {
    std::vector<uint8_t> b;
    Append32(b, v);
    return b;
}

}  // namespace fake::le
