// Band-limited resampling in fixed point.
#include "resampler.h"

#include <algorithm>
#include <array>

namespace voip {

namespace {

constexpr int kNp = 15;  // fraction bits of time
constexpr uint32_t kPmask = (1u << kNp) - 1;
constexpr int kNa = 7;  // interpolation bits between table entries
constexpr int kAmask = (1 << kNa) - 1;
constexpr int kNpc = 256;  // filter phases per input sample
constexpr int kNhxn = 14;  // guard bits left after each product
constexpr int kNhg = 2;
constexpr int kNLpScl = 13;
constexpr uint32_t kDhb = 32768;  // the table's own step: no filter stretch either way

const std::array<int16_t, kResampleWing> kImpD = [] {
    std::array<int16_t, kResampleWing> d{};
    for (int j = 0; j + 1 < kResampleWing; ++j)
        d[j] = static_cast<int16_t>(kResampleImp[j + 1] - kResampleImp[j]);
    d[kResampleWing - 1] = static_cast<int16_t>(-kResampleImp[kResampleWing - 1]);
    return d;
}();

// One wing's interpolated taps from phase ph. With the table's own step (dhb = 32768) each tap
// moves one whole input sample through the table, so the interpolation weight stays the same
// along the wing.
template <int inc>
void WingTaps(uint32_t ph, int32_t* taps) {
    static_assert(kDhb == 1u << kNp);
    int j = static_cast<int>(ph >> kNa);
    const int a = static_cast<int>(ph & kAmask);
    // Walking up, the last entry is left out, and a zero phase has already passed the first
    // sample.
    const int end = inc == 1 ? kResampleWing - 1 : kResampleWing;
    if (inc == 1 && ph == 0) j += kNpc;
    for (int k = 0; k < Resampler::kTaps; ++k, j += kNpc)
        taps[k] = j < end ? kResampleImp[j] + ((kImpD[j] * a) >> kNa) : 0;
}

// Each product rounded at bit kNhxn - 1; a zero tap adds nothing.
inline int32_t Product(int32_t tap, int16_t sample) {
    return (tap * sample + (1 << (kNhxn - 1))) >> kNhxn;
}

}  // namespace

Resampler::Resampler(int outRate_, int inRate_, int samplesIn_, int samplesOut_)
    : outRate(outRate_),
      inRate(inRate_),
      samplesIn(samplesIn_),
      samplesOut(samplesOut_),
      xoff(outRate_ >= inRate_ ? 17 : inRate_ * 7 / outRate_ + 10),
      lpScl(outRate_ >= inRate_ ? 32820 : (outRate_ * 32820 + inRate_ / 2) / inRate_),
      dtb(static_cast<uint32_t>((outRate_ / 2 + static_cast<int64_t>(inRate_) * 32768) / outRate_)),
      x(2 * xoff + samplesIn_, 0) {
    const uint64_t span = static_cast<uint64_t>(samplesIn_) << kNp;
    y.resize((span + dtb - 1) / dtb);
    uint32_t time = static_cast<uint32_t>(xoff) << kNp;
    const uint32_t end = time + (static_cast<uint32_t>(samplesIn) << kNp);
    for (size_t n = 0; time < end && n < y.size(); ++n, time += dtb) {
        first.push_back(time >> kNp);
        taps.resize(taps.size() + 2 * kTaps);
        int32_t* t = taps.data() + taps.size() - 2 * kTaps;
        WingTaps<-1>(time & kPmask, t);
        WingTaps<1>((0u - time) & kPmask, t + kTaps);
    }
}

void voip_resample(Resampler& r, int16_t* out, const int16_t* in) {
    std::copy(in, in + r.samplesIn, r.x.begin() + 2 * r.xoff);
    constexpr int kTaps = Resampler::kTaps;
    const size_t n = r.first.size();
    for (size_t i = 0; i < n; ++i) {
        const int16_t* xp = r.x.data() + r.first[i];
        const int32_t* t = r.taps.data() + i * 2 * kTaps;
        int32_t left = 0, right = 0;
        for (int k = 0; k < kTaps; ++k) left += Product(t[k], xp[-k]);
        for (int k = 0; k < kTaps; ++k) right += Product(t[kTaps + k], xp[1 + k]);
        int64_t v = int64_t{left} + right;
        v = (v >> kNhg) * r.lpScl;
        v = (v + (1 << (kNLpScl - 1))) >> kNLpScl;
        r.y[i] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
    }
    std::copy(r.x.begin() + r.samplesIn, r.x.begin() + r.samplesIn + 2 * r.xoff, r.x.begin());
    std::copy(r.y.begin(), r.y.begin() + std::min<size_t>(n, r.samplesOut), out);
}

}  // namespace voip
