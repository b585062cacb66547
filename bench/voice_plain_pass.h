// The plain pass the door phone's audio is set against: the capture and playback steps on plain
// arrays, 150 ms at a time, written straight from their description. Stereo to mono, the
// 12-tap band-limited resample 44.1 to 8 kHz, mu-law out and back, the resample back, mono to
// stereo. Each output's taps are worked out once, since every block walks the same phases, and
// every product is rounded as the door phone rounds it, so both give the same samples.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/audio_device.h"
#include "resampler.h"

namespace bench {

// One direction of the resample: in samples per block to out samples per block.
class PlainResample {
  public:
    static constexpr int kTaps = 12;

    PlainResample(int inRate, int outRate, int in, int out)
        : in_(in),
          out_(out),
          history_(2 * (outRate >= inRate ? 17 : inRate * 7 / outRate + 10)),
          scale_(outRate >= inRate ? 32820 : (outRate * 32820 + inRate / 2) / inRate),
          x_(history_ + in, 0) {
        // Time in 1/32768 of an input sample; the filter table has 256 phases per sample and
        // 128 interpolation steps between its entries.
        const uint32_t step =
            static_cast<uint32_t>((outRate / 2 + static_cast<int64_t>(inRate) * 32768) / outRate);
        uint32_t time = static_cast<uint32_t>(history_ / 2) << 15;
        for (int n = 0; n < out; ++n, time += step) {
            const int at = static_cast<int>(time >> 15);
            first_.push_back(at - kTaps / 2 + 1);
            int32_t c[kTaps];
            const uint32_t left = time & 0x7FFF, right = (0u - time) & 0x7FFF;
            for (int k = 0; k < kTaps / 2; ++k) {
                c[kTaps / 2 - 1 - k] = Tap(left, k, voip::kResampleWing);
                c[kTaps / 2 + k] = Tap(right, right == 0 ? k + 1 : k, voip::kResampleWing - 1);
            }
            taps_.insert(taps_.end(), c, c + kTaps);
        }
    }

    void Run(const int16_t* in, int16_t* out) {
        std::copy(in, in + in_, x_.begin() + history_);
        for (int n = 0; n < out_; ++n) {
            const int16_t* x = x_.data() + first_[n];
            const int32_t* c = taps_.data() + n * kTaps;
            int32_t sum = 0;
            for (int k = 0; k < kTaps; ++k) sum += (c[k] * x[k] + (1 << 13)) >> 14;
            const int64_t v = ((int64_t{sum} >> 2) * scale_ + (1 << 12)) >> 13;
            out[n] = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        }
        std::copy(x_.end() - history_, x_.end(), x_.begin());
    }

  private:
    // The filter at phase ph, k input samples out along its wing, interpolated between table
    // entries; zero past the wing's end.
    static int32_t Tap(uint32_t ph, int k, int end) {
        const int j = static_cast<int>(ph >> 7) + 256 * k;
        if (j >= end) return 0;
        const int next = j + 1 < voip::kResampleWing ? voip::kResampleImp[j + 1] : 0;
        return voip::kResampleImp[j] + (((next - voip::kResampleImp[j]) * int(ph & 127)) >> 7);
    }

    int in_, out_, history_, scale_;
    std::vector<int16_t> x_;
    std::vector<int> first_;
    std::vector<int32_t> taps_;
};

inline uint8_t PlainUlaw(int16_t s) {
    const int magnitude = std::min(((s < 0 ? ~s : s) >> 2) + 33, 8191);
    const int segment = std::bit_width(static_cast<unsigned>(magnitude >> 6));
    const int code = ((7 - segment) << 4) | (15 - ((magnitude >> (segment + 1)) & 15));
    return static_cast<uint8_t>(s >= 0 ? code | 0x80 : code);
}

inline int16_t PlainLinear(uint8_t code) {
    const int u = ~code & 0xFF;
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// Both directions of a call, one 150 ms block each way per call to Block.
class PlainAudioPass {
  public:
    static constexpr int kFrames = platform::kAudioBlockFrames;
    static constexpr int kNarrow = 1200;

    void Block(const int16_t* stereoIn, int16_t* stereoOut) {
        for (int i = 0; i < kFrames; ++i)
            wide_[i] = static_cast<int16_t>((stereoIn[2 * i] + stereoIn[2 * i + 1]) / 2);
        down_.Run(wide_.data(), narrow_.data());
        for (int i = 0; i < kNarrow; ++i) ulaw_[i] = PlainUlaw(narrow_[i]);
        for (int i = 0; i < kNarrow; ++i) narrow_[i] = PlainLinear(ulaw_[i]);
        up_.Run(narrow_.data(), wide_.data());
        for (int i = 0; i < kFrames; ++i) stereoOut[2 * i] = stereoOut[2 * i + 1] = wide_[i];
    }

  private:
    PlainResample down_{44100, 8000, kFrames, kNarrow};
    PlainResample up_{8000, 44100, kNarrow, kFrames};
    std::vector<int16_t> wide_ = std::vector<int16_t>(kFrames);
    std::vector<int16_t> narrow_ = std::vector<int16_t>(kNarrow);
    std::vector<uint8_t> ulaw_ = std::vector<uint8_t>(kNarrow);
};

}  // namespace bench
