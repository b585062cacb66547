// The voice codecs against hand-worked vectors and against sox: G.711 mu-law both ways, the
// signalling datagram, the picture datagram's chunk word, the stereo mix and the resampler's
// fixed block sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio_path.h"
#include "g711.h"
#include "picture.h"
#include "resampler.h"
#include "signal_packet.h"

namespace voip {
namespace {

TEST(Ulaw, EncodesHandWorkedSamples) {
    const struct {
        int16_t sample;
        uint8_t code;
    } cases[] = {{0, 0xFF},    {-1, 0x7F},    {-5, 0x7E},     {100, 0xF2},
                 {-100, 0x73}, {32767, 0x80}, {-32768, 0x00}, {2, 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(UlawEncodeSample(c.sample), c.code);
    }
}

TEST(Ulaw, DecodesHandWorkedCodes) {
    const struct {
        uint8_t code;
        int16_t sample;
    } cases[] = {{0xFF, 0}, {0x00, -32124}, {0x7E, -8}, {0xC0, 1884}, {0x80, 32124}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(UlawDecodeSample(c.code), c.sample);
    }
}

// Runs sox on raw data, no dither; false when sox is missing or fails.
class Sox : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/voip_sox_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    std::vector<uint8_t> Run(const std::vector<uint8_t>& in, const std::string& from,
                             const std::string& to) {
        const std::string a = dir_ + "/in", b = dir_ + "/out";
        std::ofstream(a, std::ios::binary)
            .write(reinterpret_cast<const char*>(in.data()),
                   static_cast<std::streamsize>(in.size()));
        const std::string cmd = "sox -D -t raw -r 8000 -c 1 " + from + " " + a +
                                " -t raw -r 8000 -c 1 " + to + " " + b + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return {};
        std::ifstream f(b, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    std::string dir_;
};

TEST_F(Sox, DecoderEqualsSoxOnAllCodes) {
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    const auto out = Run(codes, "-e mu-law -b 8", "-e signed -b 16 -L");
    ASSERT_EQ(out.size(), 512u) << "sox did not run";
    for (int i = 0; i < 256; ++i) {
        const auto sox = static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8);
        EXPECT_EQ(UlawDecodeSample(static_cast<uint8_t>(i)), sox) << "code " << i;
    }
}

// sox rounds where the coder truncates: the level decoded from our code is sox's or one of its
// two neighbours among the 255 distinct levels.
TEST_F(Sox, EncoderGivesSoxLevelOrTheNext) {
    std::vector<uint8_t> samples(2 * 65536);
    for (int i = 0; i < 65536; ++i) {
        samples[2 * i] = static_cast<uint8_t>(i);
        samples[2 * i + 1] = static_cast<uint8_t>(i >> 8);
    }
    const auto out = Run(samples, "-e signed -b 16 -L", "-e mu-law -b 8");
    ASSERT_EQ(out.size(), 65536u) << "sox did not run";
    std::vector<int> levels;
    for (int c = 0; c < 256; ++c) levels.push_back(UlawDecodeSample(static_cast<uint8_t>(c)));
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const auto rank = [&](uint8_t code) {
        return std::lower_bound(levels.begin(), levels.end(), UlawDecodeSample(code)) -
               levels.begin();
    };
    int same = 0;
    for (int i = 0; i < 65536; ++i) {
        const auto s = static_cast<int16_t>(i);
        const uint8_t ours = UlawEncodeSample(s);
        same += UlawDecodeSample(ours) == UlawDecodeSample(out[i]) ? 1 : 0;
        ASSERT_LE(std::abs(rank(ours) - rank(out[i])), 1) << "sample " << s;
    }
    EXPECT_GT(same, 65536 / 2);
    // Where the two part: sox rounds 2 up to the first level, the coder keeps it at 0.
    EXPECT_EQ(UlawEncodeSample(2), 0xFF);
    EXPECT_EQ(out[2], 0xFE);
}

TEST(SignalPacket, RingingAndSignalVectors) {
    const SignalPacket ringing = MakeSignalPacket(SIG_RINGING, 5004, 5005, 0, 0);
    EXPECT_EQ(ringing,
              (SignalPacket{0xB4, 0, 0, 0, 0x13, 0x8C, 0x13, 0x8D, 0, 0, 0, 0, 0, 0, 0, 0}));
    const SignalPacket signal = MakeSignalPacket(SIG_SIGNAL, 5004, 5005, 65538, 1);
    EXPECT_EQ(signal, (SignalPacket{0xCB, 0, 0, 0, 0x13, 0x8C, 0x13, 0x8D, 0x00, 0x01, 0x00, 0x02,
                                    0, 0, 0, 1}));
    const uint8_t ring[16] = {0xB3, 9, 9, 9, 9, 9, 9, 9, 0x01, 0x02, 0x03, 0x04, 9, 9, 9, 9};
    EXPECT_EQ(SignalInfoWord(ring), 0x01020304u);
}

// The word at bytes 12-15 is mode, then chunk; chunk k of n lands at (n - k) * 1024.
TEST(PictureDatagram, WordPlacesTheChunk) {
    auto path = std::make_unique<PicturePath>();
    std::vector<uint8_t> datagram(kPicturePacketSize, 0);
    const auto send = [&](std::initializer_list<uint8_t> word, uint8_t fill) {
        std::copy(word.begin(), word.end(), datagram.begin() + 12);
        std::fill(datagram.begin() + 16, datagram.end(), fill);
        PictureChunk(*path, datagram.data());
    };
    send({0x00, 0x01, 0x00, 0x10}, 0xA1);
    EXPECT_EQ(path->size.chunks, 16);
    EXPECT_EQ(path->chunkMask, 0x8000u);
    EXPECT_EQ(path->assembly[0], 0xA1);
    EXPECT_EQ(path->assembly[1023], 0xA1);
    EXPECT_EQ(path->assembly[1024], 0x00);
    send({0x00, 0x01, 0x00, 0x01}, 0xB2);
    EXPECT_EQ(path->chunkMask, 0x8001u);
    EXPECT_EQ(path->assembly[15359], 0x00);
    EXPECT_EQ(path->assembly[15360], 0xB2);
    EXPECT_EQ(path->assembly[16383], 0xB2);
    send({0x00, 0x01, 0x00, 0x11}, 0xC3);  // chunk 17 of 16: size taken, nothing stored
    EXPECT_EQ(path->chunkMask, 0x8001u);
}

TEST(Resampler, ConstantsFollowTheRates) {
    const Resampler up(44100, 8000, 1200, 6615), down(8000, 44100, 6615, 1200);
    EXPECT_EQ(up.dtb, 5944u);
    EXPECT_EQ(up.xoff, 17);
    EXPECT_EQ(up.lpScl, 32820);
    EXPECT_EQ(up.y.size(), 6616u);
    EXPECT_EQ(down.dtb, 180634u);
    EXPECT_EQ(down.xoff, 48);
    EXPECT_EQ(down.lpScl, 5954);
    EXPECT_EQ(down.y.size(), 1200u);
}

TEST(Resampler, SilenceStaysSilenceBothWays) {
    Resampler up(44100, 8000, 1200, 6615), down(8000, 44100, 6615, 1200);
    std::vector<int16_t> in(6615, 0), out(6615, 1);
    voip_resample(up, out.data(), in.data());
    EXPECT_EQ(out, std::vector<int16_t>(6615, 0));
    std::vector<int16_t> narrow(1200, 1);
    voip_resample(down, narrow.data(), in.data());
    EXPECT_EQ(narrow, std::vector<int16_t>(1200, 0));
}

// A steady level, once the history holds it: at a whole input sample the taps sum to
// 32767 + 2 x 1825 (34592 on the left, 1825 on the right), so 1000 gives
// (1000 x 36417 / 16384 / 4) x 32820 / 8192 = 2226 up, within the taps' rounding.
TEST(Resampler, SteadyLevelGainFollowsTheScale) {
    Resampler up(44100, 8000, 1200, 6615);
    std::vector<int16_t> in(1200, 1000), out(6615);
    voip_resample(up, out.data(), in.data());
    voip_resample(up, out.data(), in.data());
    EXPECT_NEAR(out[0], 2226, 3);
    EXPECT_NEAR(out[4096], 2226, 3);
}

TEST(AudioPath, StereoFrameMixesTowardZero) {
    AudioPath a;
    std::vector<int16_t> frames(2 * 6615, 0);
    frames[0] = 3;
    frames[1] = -4;
    voip_capture_block(a, frames.data());
    EXPECT_EQ(a.wide[0], 0);
    EXPECT_TRUE(a.captureReady);
}

}  // namespace
}  // namespace voip
