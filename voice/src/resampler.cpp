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

// One wing's inner product from xp, walking by inc. With the table's own step (dhb = 32768)
// each tap moves one whole input sample through the table, so the interpolation weight stays
// the same along the wing.
template <int inc>
int32_t WingSum(const int16_t* xp, uint32_t ph) {
    static_assert(kDhb == 1u << kNp);
    int j = static_cast<int>(ph >> kNa);
    const int a = static_cast<int>(ph & kAmask);
    // Walking up, the last entry is left out, and a zero phase has already passed the first
    // sample.
    const int end = inc == 1 ? kResampleWing - 1 : kResampleWing;
    if (inc == 1 && ph == 0) j += kNpc;
    int32_t v = 0;
    for (; j < end; j += kNpc, xp += inc) {
        int32_t t = kResampleImp[j] + ((kImpD[j] * a) >> kNa);
        t *= *xp;
        if (t & (1 << (kNhxn - 1))) t += 1 << (kNhxn - 1);
        v += t >> kNhxn;
    }
    return v;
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
}

void voip_resample(Resampler& r, int16_t* out, const int16_t* in) {
    std::copy(in, in + r.samplesIn, r.x.begin() + 2 * r.xoff);
    uint32_t time = static_cast<uint32_t>(r.xoff) << kNp;
    const uint32_t end = time + (static_cast<uint32_t>(r.samplesIn) << kNp);
    size_t n = 0;
    while (time < end && n < r.y.size()) {
        const int16_t* xp = r.x.data() + (time >> kNp);
        int64_t v = WingSum<-1>(xp, time & kPmask);
        v += WingSum<1>(xp + 1, (0u - time) & kPmask);
        v = (v >> kNhg) * r.lpScl;
        v = (v + (1 << (kNLpScl - 1))) >> kNLpScl;
        r.y[n++] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        time += r.dtb;
    }
    std::copy(r.x.begin() + r.samplesIn, r.x.begin() + r.samplesIn + 2 * r.xoff, r.x.begin());
    std::copy(r.y.begin(), r.y.begin() + std::min<size_t>(n, r.samplesOut), out);
}

}  // namespace voip
