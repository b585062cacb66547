// The number helpers of the template checksum: the sum itself, its 32 binary digits and the
// integer part they are built with.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

namespace Mod_Database {

// Sum modulo 2^32 of the little-endian 32-bit words in the first `length` bytes (at most the
// bytes given); a last group of fewer than four bytes is ignored.
uint32_t fnc_TemplateCheckSum(std::span<const uint8_t> bytes, int16_t length);

// Base-2 digits, most significant first, padded with "0" to 32 characters; a value of 2^32 or
// more keeps all its digits.
QString fnc_ToBinaryString32(uint64_t value);

// The integer part, cut toward zero (2.5 gives 2, -2.5 gives -2).
double fnc_IntPart(double value);

}  // namespace Mod_Database
