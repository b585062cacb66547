// G.711 mu-law coding of the door phone's 8 kHz voice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voip {

// The magnitude of a negative sample comes from its bitwise complement and is truncated, not
// rounded: 0 gives 0xFF, -1 gives 0x7F, 32767 gives 0x80, -32768 gives 0x00.
uint8_t UlawEncodeSample(int16_t sample);
// Bias 132: 0xFF gives 0, 0x00 gives -32124, 0x80 gives 32124.
int16_t UlawDecodeSample(uint8_t code);

void voip_ulaw_encode(const int16_t* samples, uint8_t* codes, size_t count);
void UlawDecode(const uint8_t* codes, int16_t* samples, size_t count);

}  // namespace voip
