// G.711 mu-law coding.
#include "g711.h"

#include <bit>

namespace voip {

uint8_t UlawEncodeSample(int16_t sample) {
    const int s = sample;
    // The complement keeps -32768 in range, as 32767. Example: 1000 gives 250 + 33 = 283.
    int m = ((s < 0 ? ~s : s) >> 2) + 33;
    if (m > 8191) m = 8191;
    // n is the segment's shift, 1 to 8. For 283 it is 4, and the code becomes 0xCE.
    const int n = 1 + std::bit_width(static_cast<unsigned>(m >> 6));
    int code = ((8 - n) << 4) | (15 - ((m >> n) & 15));
    if (s >= 0) code |= 0x80;
    return static_cast<uint8_t>(code);
}

int16_t UlawDecodeSample(uint8_t code) {
    const int u = ~code & 0xFF;
    // 0xCE inverts to 0x31: (8 + 132) << 3 is 1120, less the bias 988.
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

void voip_ulaw_encode(const int16_t* samples, uint8_t* codes, size_t count) {
    for (size_t i = 0; i < count; ++i) codes[i] = UlawEncodeSample(samples[i]);
}

void UlawDecode(const uint8_t* codes, int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) samples[i] = UlawDecodeSample(codes[i]);
}

}  // namespace voip
