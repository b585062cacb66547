// Band-limited resampling in fixed point after J. O. Smith's method, one fixed block size per
// direction: 15 fraction bits of time, 256 filter phases per input sample, 7 bits of linear
// interpolation between table entries.
#pragma once

#include <cstdint>
#include <vector>

namespace voip {

constexpr int kResampleWing = 1536;
extern const int16_t kResampleImp[kResampleWing];

// One direction's state: the history carried from block to block. Every block restarts the
// time at the same phase, so a block of n inputs always gives the same number of outputs.
struct Resampler {
    Resampler(int outRate, int inRate, int samplesIn, int samplesOut);

    int outRate;
    int inRate;
    int samplesIn;
    int samplesOut;
    int xoff;
    int lpScl;
    uint32_t dtb;
    std::vector<int16_t> x;  // 2 * xoff history samples, then the new input
    std::vector<int16_t> y;  // every output computed, of which samplesOut are used

    // Every block walks the same phases, so each output's first input and interpolated taps
    // are worked out once: kTaps for the left wing, then kTaps for the right, zero where a wing
    // is shorter.
    static constexpr int kTaps = 6;
    std::vector<uint32_t> first;  // per output: index in x of the sample at its time
    std::vector<int32_t> taps;    // per output: 2 * kTaps
};

// samplesIn from in to samplesOut at out; no allocation.
void voip_resample(Resampler& r, int16_t* out, const int16_t* in);

}  // namespace voip
