// The library through its exports on a sound card that keeps real time: an ALSA plug-in that
// captures a known block over and over and appends what is played to a file, both at 44,100
// frames a second, against the fake door station on loopback. ALSA's "null" device and the
// fake card deliver at once and would hide a path that waits for the card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "g711.h"
#include "qzvoip.h"
#include "resampler.h"
#include "signal_packet.h"
#include "testing/fake_door_station.h"
#include "testing/voip_ports.h"

namespace voip {
namespace {

using namespace std::chrono_literals;
using fake::FakeDoorStation;

constexpr auto kLimit = 5000ms;
constexpr int kFrames = 6615;  // one 150 ms block at 44.1 kHz
constexpr size_t kBlockBytes = kFrames * 4;
constexpr int kVoice = 1200;  // one 150 ms block at 8 kHz

// 63 frames a period, so the block repeats without a seam; left and right differ so that the
// mix to mono shows.
std::vector<int16_t> CaptureBlock() {
    std::vector<int16_t> b;
    for (int i = 0; i < kFrames; ++i) {
        const auto left = static_cast<int16_t>(std::lround(7000 * std::sin(2 * M_PI * i / 63)));
        b.insert(b.end(), {left, static_cast<int16_t>(left / 2 + 301)});
    }
    return b;
}

std::vector<uint8_t> StationBlock() {
    std::vector<uint8_t> b;
    for (int i = 0; i < kVoice; ++i)
        b.push_back(UlawEncodeSample(static_cast<int16_t>(4000 * std::sin(2 * M_PI * i / 40))));
    return b;
}

// What the PC must send for every captured block once the resampler's history holds the
// previous one: each coding stage is pinned to hand-worked vectors in codec_test.
std::vector<uint8_t> ExpectedSent() {
    const std::vector<int16_t> frames = CaptureBlock();
    std::vector<int16_t> mono(kFrames), narrow(kVoice);
    for (int i = 0; i < kFrames; ++i)
        mono[i] = static_cast<int16_t>((frames[2 * i] + frames[2 * i + 1]) / 2);
    Resampler down(8000, 44100, kFrames, kVoice);
    voip_resample(down, narrow.data(), mono.data());
    voip_resample(down, narrow.data(), mono.data());
    std::vector<uint8_t> codes(kVoice);
    voip_ulaw_encode(narrow.data(), codes.data(), codes.size());
    return codes;
}

// What the card must play for every received block after the first, as stereo frames.
std::vector<int16_t> ExpectedPlayed() {
    const std::vector<uint8_t> codes = StationBlock();
    std::vector<int16_t> narrow(kVoice), wide(kFrames), out;
    UlawDecode(codes.data(), narrow.data(), narrow.size());
    Resampler up(44100, 8000, kVoice, kFrames);
    voip_resample(up, wide.data(), narrow.data());
    voip_resample(up, wide.data(), narrow.data());
    for (const int16_t s : wide) out.insert(out.end(), {s, s});
    return out;
}

// Three ring blocks of steady levels 1000, 2000 and 3000.
std::vector<uint8_t> RingTone() {
    std::vector<uint8_t> ring;
    for (const int level : {1000, 2000, 3000})
        for (int i = 0; i < kFrames * 2; ++i)
            ring.insert(ring.end(),
                        {static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8)});
    return ring;
}

class PacedCard : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/voip_paced_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const std::vector<int16_t> block = CaptureBlock();
        std::ofstream(dir_ + "/capture.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()),
                   static_cast<std::streamsize>(block.size() * sizeof(int16_t)));
        std::system(("mkdir -p " + dir_ + "/alsa").c_str());
        std::ofstream(dir_ + "/alsa/asoundrc")
            << "pcm_type.paced { lib \"" PACED_CARD_MODULE "\" }\n"
            << "pcm.paced { type paced capture_file \"" << dir_ << "/capture.raw\" playback_file \""
            << dir_ << "/played.raw\" }\n";
        // alsa-lib reads $XDG_CONFIG_HOME/alsa/asoundrc.
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        setenv("QZ_VOIP_ALSA_DEVICE", "paced", 1);
    }
    static void TearDownTestSuite() { std::system(("rm -rf " + dir_).c_str()); }

    void SetUp() override {
        ports_ = UseFreeVoipPorts();
        std::ofstream(dir_ + "/played.raw", std::ios::trunc);
    }
    void TearDown() override { QzVoIP_deinit(); }

    std::unique_ptr<FakeDoorStation> Station() {
        auto st = std::make_unique<FakeDoorStation>("127.0.0.5");
        st->Target("127.0.0.1", ports_.signal, ports_.rtp);
        return st;
    }

    // The whole blocks the card has played so far.
    static std::vector<std::vector<int16_t>> Played() {
        std::ifstream f(dir_ + "/played.raw", std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
        std::vector<std::vector<int16_t>> blocks;
        for (size_t at = 0; at + kBlockBytes <= bytes.size(); at += kBlockBytes) {
            std::vector<int16_t> b(kFrames * 2);
            std::copy_n(bytes.data() + at, kBlockBytes, reinterpret_cast<char*>(b.data()));
            blocks.push_back(std::move(b));
        }
        return blocks;
    }
    static bool Silent(const std::vector<int16_t>& b) {
        return std::all_of(b.begin(), b.end(), [](int16_t s) { return s == 0; });
    }
    static bool Steady(const std::vector<int16_t>& b, int level) {
        return std::all_of(b.begin(), b.end(), [&](int16_t s) { return s == level; });
    }

    void RingAndAnswer(FakeDoorStation& st) {
        st.Send(SIG_RING, 0x0A000001);
        ASSERT_TRUE(FakeDoorStation::WaitFor([] { return QzVoIP_is_ringing() == 1; }, kLimit));
        st.StartAlive(40);
        // Four ring blocks reach the card while it rings.
        ASSERT_TRUE(FakeDoorStation::WaitFor(
            [] {
                const auto p = Played();
                return std::count_if(p.begin(), p.end(), [](auto& b) { return !Silent(b); }) >= 4;
            },
            kLimit));
        EXPECT_EQ(QzVoIP_is_ringing(), 1);
        QzVoIP_signal(0);
        ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return st.Count(SIG_OK) > 0; }, kLimit));
        st.Send(SIG_TALK);
        ASSERT_TRUE(FakeDoorStation::WaitFor([] { return QzVoIP_is_opened() == 1; }, kLimit));
        st.StopAlive();
    }

    static std::string dir_;
    VoipPorts ports_;
};

std::string PacedCard::dir_;

// Ring tone in its block order, the answer, 3 s of voice both ways sample-exact, a signal value
// and the hang-up.
TEST_F(PacedCard, WholeCall) {
    const std::vector<uint8_t> ring = RingTone();
    ASSERT_EQ(QzVoIP_init(ring.data(), static_cast<int32_t>(ring.size()), 0, nullptr), 1);
    EXPECT_STREQ(QzVoIP_init_error(), "OK");
    auto st = Station();
    RingAndAnswer(*st);

    st->StartVoice(StationBlock(), 60);
    // The call stays up while the station talks.
    const auto talkEnd = std::chrono::steady_clock::now() + 3000ms;
    while (std::chrono::steady_clock::now() < talkEnd) {
        ASSERT_EQ(QzVoIP_is_opened(), 1) << "the call left talking while the station talked";
        std::this_thread::sleep_for(10ms);
    }
    QzVoIP_signal(0x00030001);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return st->Count(SIG_SIGNAL) >= 5; }, kLimit));
    QzVoIP_signal(0);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return st->Count(SIG_BYE) > 0; }, kLimit));
    st->StopVoice();
    st->Send(SIG_OK);
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return QzVoIP_is_closed() == 1; }, kLimit));
    EXPECT_EQ(QzVoIP_get_client_info(nullptr), 0);

    for (const auto& s : st->Signals()) {
        if (s.Code() != SIG_SIGNAL) continue;
        EXPECT_EQ(s.Word(8), 0x00030001u);
        EXPECT_EQ(s.Word(12), 1u);
    }

    // The PC's voice: one PCMU block per captured block, none lost or altered.
    const std::vector<uint8_t> sent = ExpectedSent();
    const auto rtp = st->Rtp();
    EXPECT_GE(rtp.size(), 15u);
    for (size_t i = 0; i < rtp.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rtp[i].payloadType, 0);
        EXPECT_TRUE(rtp[i].payload == sent);
        if (i) {
            EXPECT_EQ(rtp[i].timestamp - rtp[i - 1].timestamp, 1200u);
        }
    }

    // The card: silence, the ring blocks 1, 2, 1, 2 ... (never the third), then the station's
    // voice; each voice block but the first (which starts from the resampler's empty history)
    // exactly as expected.
    const auto played = Played();
    const std::vector<int16_t> voice = ExpectedPlayed();
    std::vector<int> ringLevels;
    size_t voiceBlocks = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& b = played[i];
        if (Silent(b)) continue;
        if (voiceBlocks == 0 && (Steady(b, 1000) || Steady(b, 2000))) {
            ringLevels.push_back(b[0]);
        } else if (voiceBlocks++ > 0) {
            EXPECT_TRUE(b == voice) << "voice block " << voiceBlocks;
        }
    }
    ASSERT_GE(ringLevels.size(), 4u);
    for (size_t i = 0; i < ringLevels.size(); ++i)
        EXPECT_EQ(ringLevels[i], i % 2 ? 2000 : 1000) << i;
    EXPECT_GE(voiceBlocks, 15u);
}

// The station stops talking: the call ends 2 s after its last block arrived, sending nothing.
TEST_F(PacedCard, SilentStationEndsTheCallAfterTwoSeconds) {
    const std::vector<uint8_t> ring = RingTone();
    ASSERT_EQ(QzVoIP_init(ring.data(), static_cast<int32_t>(ring.size()), 0, nullptr), 1);
    auto st = Station();
    RingAndAnswer(*st);
    st->StartVoice(StationBlock(), 8);
    std::this_thread::sleep_for(1200ms);
    // The last block went at most one block time before this.
    st->StopVoice();
    const auto stopped = std::chrono::steady_clock::now();
    const size_t signals = st->Signals().size();
    ASSERT_EQ(QzVoIP_is_opened(), 1);
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return QzVoIP_is_closed() == 1; }, kLimit));
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, 1850ms);
    EXPECT_EQ(st->Signals().size(), signals);
}

}  // namespace
}  // namespace voip
