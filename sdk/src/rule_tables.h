// The terminal's eight rule tables: rows of integers as callers edit them, packed into words
// with bit fields as the terminal keeps them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdk {

constexpr int kFirstTableKind = 1;
constexpr int kLastTableKind = 8;

// Sizes in bytes of the caller form and of the packed form of a kind (1 to 8).
size_t CallerBytes(int kind);
size_t PackedBytes(int kind);

// Each field keeps its low bits; a wider value loses its high bits, a negative one is taken
// by its two's complement. Kind 8 is copied as it stands.
void PackTable(int kind, const int32_t* rows, uint8_t* packed);
// Every integer written lies between 0 and its field's maximum, except the whole second words
// of kinds 4 and 7 and the values of kind 8.
void UnpackTable(int kind, const uint8_t* packed, int32_t* rows);

}  // namespace sdk
