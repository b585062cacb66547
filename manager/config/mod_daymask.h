// DayMask: one byte of days, bit 0 holiday, bit 1 Sunday .. bit 7 Saturday; 255 every day.
#pragma once

#include <QString>
#include <cstdint>

namespace Mod_DayMask {

// "ALL" for 255, else "HOL,", "SUN," .. "SAT," for each set bit in bit order; empty for 0.
QString fnc_DayMaskText(int32_t mask);
// Bit n set when flag n is 1 (any other value leaves it clear); holiday first, Saturday last.
uint8_t fnc_DayMaskFromChecks(int16_t f0, int16_t f1, int16_t f2, int16_t f3, int16_t f4,
                              int16_t f5, int16_t f6, int16_t f7);
// Position 1 to 11 of the day-type lists for the masks they offer; 0 for any other mask.
int16_t fnc_DayMaskToIndex(int32_t mask);
// The mask of list position 0 to 11; 0 for any other position.
uint8_t fnc_IndexToDayMask(int16_t position);

}  // namespace Mod_DayMask
