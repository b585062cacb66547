// The door-phone service end to end over loopback: the fake door station on 127.0.0.x calls
// the PC, the fake sound card records a tone and logs what it plays.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "call_machine.h"
#include "platform/fake_audio.h"
#include "signal_packet.h"
#include "testing/fake_door_station.h"
#include "testing/voip_ports.h"
#include "trace.h"
#include "worker.h"

namespace voip {
namespace {

using namespace std::chrono_literals;
using fake::FakeDoorStation;

constexpr auto kLimit = 5000ms;

// The sound card stays the test's to look at after the worker let go of it.
class SharedAudio : public platform::AudioDevice {
  public:
    explicit SharedAudio(std::shared_ptr<platform::FakeAudioDevice> d) : d_(std::move(d)) {}
    bool OpenCapture() override { return d_->OpenCapture(); }
    bool OpenPlayback() override { return d_->OpenPlayback(); }
    bool StartCapture() override { return d_->StartCapture(); }
    bool Play(const int16_t* block) override { return d_->Play(block); }
    void Close() override { d_->Close(); }
    int NotifyFd() const override { return d_->NotifyFd(); }
    bool TakeCaptured(int16_t* block) override { return d_->TakeCaptured(block); }
    int TakePlayed() override { return d_->TakePlayed(); }

  private:
    std::shared_ptr<platform::FakeAudioDevice> d_;
};

std::vector<std::string> g_trace;
std::mutex g_traceLock;
void Collect(const char* line) {
    std::lock_guard lock(g_traceLock);
    g_trace.emplace_back(line);
}

std::vector<int32_t> g_callbacks;
std::mutex g_callbackLock;
int32_t OnSecondStation(int32_t user, int32_t one, uint32_t info) {
    std::lock_guard lock(g_callbackLock);
    g_callbacks.insert(g_callbacks.end(), {user, one, static_cast<int32_t>(info)});
    return 0;
}

class DoorPhone : public ::testing::Test {
  protected:
    void SetUp() override {
        const VoipPorts ports = UseFreeVoipPorts();
        signalPort_ = ports.signal;
        rtpPort_ = ports.rtp;
        {
            std::lock_guard lock(g_callbackLock);
            g_callbacks.clear();
        }
    }
    void TearDown() override { ServiceDeinit(); }

    int Start(const std::vector<uint8_t>* ring = nullptr, platform::FakeAudioOptions o = {}) {
        o.clock = MonotonicTickMs;
        for (int i = 0; i < 44; ++i) {
            const auto v = static_cast<int16_t>(i < 22 ? 6000 : -6000);
            o.signal.insert(o.signal.end(), {v, v});
        }
        audio_ = std::make_shared<platform::FakeAudioDevice>(o);
        StartOptions s;
        if (ring) {
            s.ring = ring->data();
            s.ringLength = static_cast<int32_t>(ring->size());
        }
        s.user = 4242;
        s.callback = OnSecondStation;
        auto device = audio_;
        s.makeAudio = [device] { return std::make_unique<SharedAudio>(device); };
        return ServiceInit(s);
    }

    std::unique_ptr<FakeDoorStation> Station(const std::string& address) {
        auto st = std::make_unique<FakeDoorStation>(address);
        st->Target("127.0.0.1", signalPort_, rtpPort_);
        return st;
    }

    // The worker handles one socket's datagrams in order: once the station's ring is
    // answered, everything it sent before has been handled.
    void Sync(FakeDoorStation& st) {
        const size_t before = st.Count(SIG_RINGING);
        st.Send(SIG_RING);
        ASSERT_TRUE(
            FakeDoorStation::WaitFor([&] { return st.Count(SIG_RINGING) > before; }, kLimit));
    }

    void RingAndAnswer(FakeDoorStation& st) {
        st.Send(SIG_RING, 0x01020304);
        ASSERT_TRUE(
            FakeDoorStation::WaitFor([] { return ServiceState() == CALL_RINGING; }, kLimit));
        st.StartAlive(40);
        ServiceSignal(0);
        ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return st.Count(SIG_OK) > 0; }, kLimit));
        st.Send(SIG_TALK);
        ASSERT_TRUE(
            FakeDoorStation::WaitFor([] { return ServiceState() == CALL_TALKING; }, kLimit));
        st.StopAlive();
    }

    uint16_t signalPort_ = 0;
    uint16_t rtpPort_ = 0;
    std::shared_ptr<platform::FakeAudioDevice> audio_;
};

int MaxLevel(const platform::PlayedBlock& b) {
    int m = 0;
    for (const int16_t s : b.samples) m = std::max(m, std::abs(static_cast<int>(s)));
    return m;
}

TEST_F(DoorPhone, StartsOnceAndStopsOnce) {
    SetVoipTraceSink(Collect);
    ASSERT_EQ(Start(), 1);
    EXPECT_STREQ(ServiceStatus(), "OK");
    EXPECT_EQ(Start(), 0) << "a second start while one runs";
    EXPECT_EQ(ServiceState(), CALL_IDLE);
    EXPECT_NE(ServiceDeinit(), 0);
    EXPECT_EQ(ServiceDeinit(), 0);
    SetVoipTraceSink(nullptr);
    std::lock_guard lock(g_traceLock);
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "QZVoIP: found local net addr = 127.0.0.1"),
              g_trace.end());
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "QZVoIP: bound local net addr = 0.0.0.0"),
              g_trace.end());
    EXPECT_FALSE(audio_->CaptureOpen() || audio_->PlaybackOpen());
}

TEST_F(DoorPhone, NothingBoundGivesZeroWithOk) {
    const int taken = BindableUdp(signalPort_);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(Start(), 0);
    EXPECT_STREQ(ServiceStatus(), "OK");
    close(taken);
}

TEST_F(DoorPhone, AudioFailuresNameTheDeviceAndCloseWhatOpened) {
    const struct {
        bool capture, playback, start;
        const char* text;
    } cases[] = {{true, false, false, "Error Opening Recording Device"},
                 {false, true, false, "Error Opening Playback Device"},
                 {false, false, true, "Error Opening Recording Device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::FakeAudioOptions o;
        o.failCapture = c.capture;
        o.failPlayback = c.playback;
        o.failStart = c.start;
        EXPECT_EQ(Start(nullptr, o), 0);
        EXPECT_STREQ(ServiceStatus(), c.text);
        EXPECT_FALSE(audio_->CaptureOpen());
        EXPECT_FALSE(audio_->PlaybackOpen());
        EXPECT_EQ(ServiceDeinit(), 0);
    }
}

// A whole call: the ring tone's blocks in order, the answer, voice both ways with a third
// address's RTP ignored, and the hang-up.
TEST_F(DoorPhone, WholeCall) {
    // Three ring blocks of levels 1000, 2000, 3000: 79,380 bytes play 1, 2, 1, 2 ...
    std::vector<uint8_t> ring;
    for (int level : {1000, 2000, 3000})
        for (int i = 0; i < 13230; ++i)
            ring.insert(ring.end(),
                        {static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8)});
    ASSERT_EQ(ring.size(), 79380u);
    ASSERT_EQ(Start(&ring), 1);
    auto a = Station("127.0.0.5");
    a->Send(SIG_RING, 0x01020304);
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return ServiceState() == CALL_RINGING; }, kLimit));
    uint32_t address = 0;
    EXPECT_EQ(ServiceClientInfo(&address), 0x01020304u);
    EXPECT_EQ(address, 0x7F000005u);
    a->StartAlive(40);
    const auto ringBlocks = [&] {
        std::vector<int> levels;
        for (const auto& b : audio_->Played())
            if (MaxLevel(b) > 0) levels.push_back(b.samples[0]);
        return levels;
    };
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return ringBlocks().size() >= 4; }, kLimit));
    const auto levels = ringBlocks();
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 4),
              (std::vector<int>{1000, 2000, 1000, 2000}));
    // Played blocks follow each other 150 ms apart.
    const auto played = audio_->Played();
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_EQ(played[i].startMs - played[i - 1].startMs, 150u) << i;

    ServiceSignal(0);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return a->Count(SIG_OK) > 0; }, kLimit));
    a->Send(SIG_TALK);
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return ServiceState() == CALL_TALKING; }, kLimit));
    a->StopAlive();
    const size_t playedAtTalk = audio_->Played().size();

    // A third address sends loud RTP first; the station then talks softly.
    auto third = Station("127.0.0.9");
    third->SendRtp(std::vector<uint8_t>(1200, 0x80));
    a->StartVoice(std::vector<uint8_t>(1200, 0xE0), 40);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return a->Rtp().size() >= 3; }, kLimit));
    ASSERT_TRUE(FakeDoorStation::WaitFor(
        [&] {
            const auto p = audio_->Played();
            return std::any_of(p.begin() + static_cast<std::ptrdiff_t>(playedAtTalk), p.end(),
                               [](const auto& b) { return MaxLevel(b) > 0; });
        },
        kLimit));
    third->SendRtp(std::vector<uint8_t>(1200, 0x80));
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return a->Rtp().size() >= 6; }, kLimit));
    EXPECT_TRUE(third->Rtp().empty()) << "RTP went to the third address";
    // 0xE0 decodes to 1052, played back with the resampler's gain; 0x80 would clip.
    for (size_t i = playedAtTalk; i < audio_->Played().size(); ++i)
        EXPECT_LT(MaxLevel(audio_->Played()[i]), 5000) << "block " << i;
    // The PC's voice: PCMU blocks of 1,200 bytes, timestamps 1,200 apart, not silence.
    const auto rtp = a->Rtp();
    for (size_t i = 0; i < rtp.size(); ++i) {
        EXPECT_EQ(rtp[i].payloadType, 0);
        ASSERT_EQ(rtp[i].payload.size(), 1200u);
        if (i) {
            EXPECT_EQ(rtp[i].timestamp - rtp[i - 1].timestamp, 1200u);
        }
    }
    EXPECT_NE(std::count(rtp.back().payload.begin(), rtp.back().payload.end(), 0xFF), 1200);

    ServiceSignal(0);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return a->Count(SIG_BYE) > 0; }, kLimit));
    a->StopVoice();
    a->Send(SIG_OK);
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return ServiceState() == CALL_IDLE; }, kLimit));
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return ServiceClientInfo(nullptr) == 0; }, kLimit));
}

// A tone shorter than a block plays at the start of every ring block, silence after it, and
// nothing is read past its end.
TEST_F(DoorPhone, ShortRingTonePlaysThenSilence) {
    std::vector<uint8_t> ring(10000);
    for (size_t i = 0; i < ring.size(); i += 2) ring[i] = 0x34, ring[i + 1] = 0x12;
    ASSERT_EQ(Start(&ring), 1);
    auto a = Station("127.0.0.5");
    a->Send(SIG_RING);
    a->StartAlive(20);
    const auto ringBlocks = [&] {
        std::vector<platform::PlayedBlock> v;
        for (auto& b : audio_->Played())
            if (MaxLevel(b) > 0) v.push_back(b);
        return v;
    };
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return ringBlocks().size() >= 2; }, kLimit));
    for (const auto& b : ringBlocks()) {
        const auto firstSilent = std::find(b.samples.begin(), b.samples.end(), 0);
        EXPECT_EQ(firstSilent - b.samples.begin(), 5000);
        EXPECT_TRUE(
            std::all_of(b.samples.begin(), firstSilent, [](int16_t s) { return s == 0x1234; }));
        EXPECT_TRUE(std::all_of(firstSilent, b.samples.end(), [](int16_t s) { return s == 0; }));
    }
}

TEST_F(DoorPhone, SecondStationIsTurnedAwayAndReported) {
    ASSERT_EQ(Start(), 1);
    auto a = Station("127.0.0.5");
    auto b = Station("127.0.0.6");
    RingAndAnswer(*a);
    a->StartVoice(std::vector<uint8_t>(1200, 0xFF), 40);
    b->Send(SIG_RING, 0x0A0B0C0D);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return b->Count(SIG_BYE) > 0; }, kLimit));
    EXPECT_EQ(ServiceState(), CALL_TALKING);
    std::lock_guard lock(g_callbackLock);
    EXPECT_EQ(g_callbacks, (std::vector<int32_t>{4242, 1, 0x0A0B0C0D}));
}

// A ring that comes just after a silent station's call timed out starts the next call: the
// old station is forgotten when its call ends, not at the next pass.
TEST_F(DoorPhone, RingJustAfterACallTimedOutStartsTheNextCall) {
    ASSERT_EQ(Start(), 1);
    auto a = Station("127.0.0.5");
    auto b = Station("127.0.0.6");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        a->Send(SIG_RING, 1);
        ASSERT_TRUE(
            FakeDoorStation::WaitFor([] { return ServiceState() == CALL_RINGING; }, kLimit));
        // A says nothing more; the call ends after 2 s and B rings at once. The wait sleeps
        // between looks: a loop that reads the state without pause starves the worker that
        // writes it on a busy machine, and the call then ends late.
        ASSERT_TRUE(FakeDoorStation::WaitFor([] { return ServiceState() == CALL_IDLE; }, kLimit));
        const size_t ringing = b->Count(SIG_RINGING);
        b->Send(SIG_RING, 2);
        ASSERT_TRUE(
            FakeDoorStation::WaitFor([&] { return b->Count(SIG_RINGING) > ringing; }, kLimit));
        EXPECT_EQ(b->Count(SIG_BYE), 0u);
        EXPECT_EQ(ServiceState(), CALL_RINGING);
        EXPECT_EQ(ServiceClientInfo(nullptr), 2u);
        {
            std::lock_guard lock(g_callbackLock);
            EXPECT_TRUE(g_callbacks.empty());
        }
        // B goes silent too, leaving the PC idle for the next round.
        ASSERT_TRUE(FakeDoorStation::WaitFor([] { return ServiceState() == CALL_IDLE; }, kLimit));
    }
}

// A stray datagram while idle does not take the peer's place: the ring behind it is answered.
TEST_F(DoorPhone, StrayDatagramDoesNotTurnARingAway) {
    ASSERT_EQ(Start(), 1);
    auto stray = Station("127.0.0.7");
    auto a = Station("127.0.0.5");
    stray->Send(SIG_ALIVE);
    stray->Send(SIG_OK);
    a->Send(SIG_RING, 7);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return a->Count(SIG_RINGING) > 0; }, kLimit));
    EXPECT_EQ(ServiceClientInfo(nullptr), 7u);
    EXPECT_EQ(stray->Count(SIG_RINGING) + stray->Count(SIG_BYE), 0u);
}

// A request made while idle is dropped: the next ring rings.
TEST_F(DoorPhone, IdleRequestDoesNotAnswerTheNextRing) {
    ASSERT_EQ(Start(), 1);
    ServiceSignal(0);
    std::this_thread::sleep_for(50ms);  // let idle passes run over it
    auto a = Station("127.0.0.5");
    a->Send(SIG_RING);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return a->Count(SIG_RINGING) > 0; }, kLimit));
    a->StartAlive(4);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ServiceState(), CALL_RINGING);
    EXPECT_EQ(a->Count(SIG_OK), 0u);
}

TEST_F(DoorPhone, DeinitMidCallIsQuickAndSilent) {
    ASSERT_EQ(Start(), 1);
    auto a = Station("127.0.0.5");
    RingAndAnswer(*a);
    a->StartVoice(std::vector<uint8_t>(1200, 0xFF), 40);
    const size_t before = a->Signals().size();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(ServiceDeinit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(a->Signals().size(), before);
}

// The picture path: JPEGs made and decoded by libjpeg-turbo's own tools.
class Pictures : public DoorPhone {
  protected:
    void SetUp() override {
        DoorPhone::SetUp();
        char dir[] = "/tmp/voip_jpeg_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        DoorPhone::TearDown();
        std::system(("rm -rf " + dir_).c_str());
    }

    // A colour (or grey) gradient through cjpeg; its pixels as djpeg decodes them.
    std::vector<uint8_t> Jpeg(int w, int h, const std::string& options,
                              std::vector<uint8_t>* pixels = nullptr) {
        const bool grey = options.find("grayscale") != std::string::npos;
        const std::string ppm = dir_ + "/in.ppm", jpg = dir_ + "/out.jpg", ref = dir_ + "/ref.ppm";
        {
            std::ofstream f(ppm, std::ios::binary);
            f << "P6\n" << w << " " << h << "\n255\n";
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    f << static_cast<char>(x * 255 / w) << static_cast<char>(y * 255 / h)
                      << static_cast<char>((x + y) % 256);
        }
        if (std::system(("cjpeg -quality 60 " + options + " -outfile " + jpg + " " + ppm).c_str()))
            return {};
        std::ifstream j(jpg, std::ios::binary);
        std::vector<uint8_t> data{std::istreambuf_iterator<char>(j), {}};
        if (pixels) {
            // djpeg -pnm writes P5 for grey, P6 for colour; the header is three lines.
            if (std::system(("djpeg -pnm -outfile " + ref + " " + jpg).c_str())) return {};
            std::ifstream r(ref, std::ios::binary);
            std::string magic;
            int rw, rh, max;
            r >> magic >> rw >> rh >> max;
            r.get();
            std::vector<uint8_t> raw{std::istreambuf_iterator<char>(r), {}};
            pixels->clear();
            for (size_t i = 0; i < raw.size();) {
                if (grey) {
                    pixels->insert(pixels->end(), {raw[i], raw[i], raw[i]});
                    i += 1;
                } else {
                    // Blue, green, red, as the host gets them.
                    pixels->insert(pixels->end(), {raw[i + 2], raw[i + 1], raw[i]});
                    i += 3;
                }
            }
        }
        return data;
    }

    std::string dir_;
};

TEST_F(Pictures, ChunksInAnyOrderGiveThePictureOnce) {
    std::vector<uint8_t> expected;
    const auto jpeg = Jpeg(320, 240, "", &expected);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_LE(jpeg.size(), 16384u);
    ASSERT_EQ(Start(), 1);
    auto a = Station("127.0.0.5");
    a->Send(SIG_RING);
    a->StartAlive(20);
    std::vector<int> order(16);
    for (int k = 0; k < 16; ++k) order[k] = k + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(29));
    a->SendPicture(jpeg, 1, order);
    std::vector<uint8_t> out(230400, 0xEE);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(
        FakeDoorStation::WaitFor([&] { return ServicePhoto(out.data(), &w, &h) == 1; }, kLimit));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(ServicePhoto(out.data(), &w, &h), 0);

    // A later datagram that only changes the size mode does not change the waiting picture.
    a->SendPicture(jpeg, 1);
    Sync(*a);
    const std::vector<uint8_t> zeros(1024, 0);
    a->SendChunk(2, 0, zeros.data());
    Sync(*a);
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(ServicePhoto(out.data(), &w, &h), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(out == expected);
}

// A picture that came while ringing and was not fetched before talking starts is lost.
TEST_F(Pictures, UnfetchedPictureIsLostWhenTalkStarts) {
    const auto jpeg = Jpeg(320, 240, "");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_EQ(Start(), 1);
    auto a = Station("127.0.0.5");
    a->Send(SIG_RING);
    a->StartAlive(20);
    a->SendPicture(jpeg, 1);
    Sync(*a);
    RingAndAnswer(*a);
    std::vector<uint8_t> out(230400);
    EXPECT_EQ(ServicePhoto(out.data(), nullptr, nullptr), 0);
}

TEST_F(Pictures, SmallModeGreyAndRefusedPictures) {
    std::vector<uint8_t> small, grey;
    const auto smallJpeg = Jpeg(160, 120, "", &small);
    const auto greyJpeg = Jpeg(320, 240, "-grayscale", &grey);
    const auto arith = Jpeg(320, 240, "-arithmetic");
    ASSERT_FALSE(smallJpeg.empty() || greyJpeg.empty() || arith.empty());
    const std::vector<uint8_t> cut(greyJpeg.begin(), greyJpeg.begin() + greyJpeg.size() / 2);
    std::vector<uint8_t> noise(16384);
    std::mt19937 random(13);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    ASSERT_EQ(Start(), 1);
    auto a = Station("127.0.0.5");
    auto stranger = Station("127.0.0.9");
    a->Send(SIG_RING);
    a->StartAlive(20);
    std::vector<uint8_t> out(230400, 0xEE);
    int32_t w = 0, h = 0;

    // Mode 2: eight chunks, 57,600 bytes written, nothing after them.
    a->SendPicture(smallJpeg, 2);
    ASSERT_TRUE(
        FakeDoorStation::WaitFor([&] { return ServicePhoto(out.data(), &w, &h) == 1; }, kLimit));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), out.begin()));
    EXPECT_EQ(out[57600], 0xEE);

    a->SendPicture(greyJpeg, 1);
    ASSERT_TRUE(
        FakeDoorStation::WaitFor([&] { return ServicePhoto(out.data(), &w, &h) == 1; }, kLimit));
    EXPECT_TRUE(out == grey);

    const struct {
        const char* what;
        const std::vector<uint8_t>* jpeg;
        FakeDoorStation* from;
        uint16_t mode;
    } refused[] = {{"160 x 120 in mode 1", &smallJpeg, a.get(), 1},
                   {"cut short", &cut, a.get(), 1},
                   {"not a JPEG", &noise, a.get(), 1},
                   {"arithmetic-coded", &arith, a.get(), 1},
                   {"a stranger's chunks", &greyJpeg, stranger.get(), 1}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        r.from->SendPicture(*r.jpeg, r.mode);
        Sync(*a);
        EXPECT_EQ(ServicePhoto(out.data(), &w, &h), 0);
    }
}

}  // namespace
}  // namespace voip
