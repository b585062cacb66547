// The touch-key sensitivities: 17 16-bit values, 0x12 unless "touch_key_sense.txt" gives one
// per line in hexadecimal.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace vmset {

constexpr int kTouchKeys = 17;
using TouchKeyTable = std::array<uint16_t, kTouchKeys>;

// Reads the file at path; a missing file leaves every entry at its default.
TouchKeyTable ReadTouchKeySense(const QString& path);

}  // namespace vmset
