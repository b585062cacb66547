// Little-endian 32-bit values appended to byte vectors: the order of every number the fake
// terminal puts on the wire or keeps in its records (frame markers excepted).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/byte_order.h"

namespace fake::le {

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    platform::PutLe32(out.data() + out.size() - 4, v);
}
inline std::vector<uint8_t> Bytes32(uint32_t v) {
    std::vector<uint8_t> b;
    Append32(b, v);
    return b;
}

}  // namespace fake::le
