// The door-phone exports over the real libraries: the SDK on the door-phone library's test
// build, whose sound card is the fake, called by the fake door station on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ring_tone.h"
#include "testing/fake_door_station.h"
#include "testing/voip_ports.h"
#include "trv9qpcdll.h"

namespace {

using namespace std::chrono_literals;
using fake::FakeDoorStation;

// Builds WAV images byte by byte to check which layouts the ring-tone finder accepts, then drives
// the exported door-phone calls through start, ring, reject and stop. The image builders feed both
// parts: the finder reads the bytes from memory, while the fixture writes them to a file and hands
// its path to _VoIP_Init. The fixture picks the ports before the library starts, and the fake
// station is aimed at those same ports. The library's state outlives a single call, so the fixture
// stops it after each test.
std::vector<uint8_t> Wav(uint32_t fmtSize, uint16_t channels, uint16_t bits, uint32_t dataSize,
                         size_t present, bool listChunk = false) {
    std::vector<uint8_t> f;
    // Grown, then copied into: GCC 12 misreads an insert at the end of the empty vector as a
    // write past its end (-Wstringop-overflow).
    const auto put = [&](const void* p, size_t n) {
        const size_t at = f.size();
        f.resize(at + n);
        std::memcpy(f.data() + at, p, n);
    };
    const auto u32 = [&](uint32_t v) { put(&v, 4); };
    const auto u16 = [&](uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    // The RIFF size is 0 even in the images that are accepted, so the finder cannot depend on it.
    u32(0);
    put("WAVEfmt ", 8);
    u32(fmtSize);
    u16(1);
    u16(channels);
    u32(44100);
    // The byte rate and the block size below stay at the 16-bit stereo values (44100 * 4 =
    // 176400), so the mono and 8-bit images differ from a good one in a single field.
    u32(176400);
    u16(4);
    u16(bits);
    // The fields so far end at byte 36, which is 20 + 16. A size of 18 adds two zero bytes, moving
    // the samples from 44 to 46; a size below 16 would cut fields off.
    f.resize(20 + fmtSize, 0);
    if (listChunk) {
        put("LIST", 4);
        u32(4);
        put("INFO", 4);
    }
    put("data", 4);
    u32(dataSize);
    // The sample bytes present are independent of dataSize, which lets a header claim 100000 bytes
    // when 30000 follow.
    f.resize(f.size() + present, 0x11);
    return f;
}

// Cutting at 30 ends inside the fmt fields; cutting at 38 leaves two of the four bytes of the
// "data" id at 36.
std::vector<uint8_t> Cut(std::vector<uint8_t> f, size_t n) {
    f.resize(n);
    return f;
}

std::vector<uint8_t> WithFmtSize(std::vector<uint8_t> f, uint32_t size) {
    std::memcpy(&f[16], &size, 4);
    return f;
}

TEST(RingTone, AcceptsOnlyTheExactLayout) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        size_t offset, length;
    } cases[] = {
        {"16-byte fmt", Wav(16, 2, 16, 26460, 26460), 44, 26460},
        {"18-byte fmt", Wav(18, 2, 16, 26460, 26460), 46, 26460},
        {"data size past the end", Wav(16, 2, 16, 100000, 30000), 44, 30000},
        {"mono", Wav(16, 1, 16, 26460, 26460), 0, 0},
        {"8-bit", Wav(16, 2, 8, 26460, 26460), 0, 0},
        {"LIST between", Wav(16, 2, 16, 26460, 26460, true), 0, 0},
        {"cut in the header", Cut(Wav(16, 2, 16, 0, 0), 30), 0, 0},
        {"data id cut", Cut(Wav(16, 2, 16, 0, 0), 38), 0, 0},
        {"fmt size beyond the file", WithFmtSize(Wav(16, 2, 16, 26460, 26460), 0x7FFFFFF0u), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 99 shows that a refusal really writes length 0. The offset is compared
        // only for accepted files.
        size_t offset = 99, length = 99;
        sdk::FindRingPcm(c.file, &offset, &length);
        EXPECT_EQ(length, c.length);
        if (c.length) {
            EXPECT_EQ(offset, c.offset);
        }
    }
}

// The caller owns the string and releases it with PortoraFreeString.
BSTR Text(const std::u16string& s) {
    return PortoraAllocString(s.data(), static_cast<uint32_t>(s.size()));
}

class VoipExports : public ::testing::Test {
  protected:
    void SetUp() override {
        const voip::VoipPorts ports = voip::UseFreeVoipPorts();
        signalPort_ = ports.signal;
        rtpPort_ = ports.rtp;
        // The variable belongs to the whole process, so a failure set by one test would otherwise
        // reach the next.
        unsetenv("QZ_VOIP_FAKE_AUDIO_FAIL");
        path_ = "/tmp/voip_ring_" + std::to_string(getpid()) + ".wav";
    }
    void TearDown() override {
        // Runs after a failed assertion too, so a library left started does not leak into the next
        // test.
        _VoIP_DeInit(0);
        std::remove(path_.c_str());
    }
    BSTR WavPath(const std::vector<uint8_t>& wav) {
        // The unnamed stream is destroyed at the end of this statement, so the file is closed
        // before its path is returned. Each call overwrites the same file.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()),
                   static_cast<std::streamsize>(wav.size()));
        return Text(std::u16string(path_.begin(), path_.end()));
    }

    uint16_t signalPort_ = 0;
    uint16_t rtpPort_ = 0;
    std::string path_;
};

TEST_F(VoipExports, CommandPacksTheLowHalves) {
    EXPECT_EQ(_VoIP_SendCommand(1, 2, 0), 0x00010002);
    // The low 16 bits are 0x2345 and 0x789A; the first argument goes into the upper half.
    EXPECT_EQ(_VoIP_SendCommand(0x12345, 0x6789A, 0), 0x2345789A);
}

TEST_F(VoipExports, StartsWithAToneOrWithout) {
    // The second file is mono, which the finder refuses, yet starting must still succeed without
    // an error text.
    for (const auto& wav : {Wav(16, 2, 16, 79380, 79380), Wav(16, 1, 16, 26460, 26460)}) {
        BSTR path = WavPath(wav);
        BSTR error = nullptr;
        EXPECT_EQ(_VoIP_Init(path, &error, 0, 7, nullptr), 1);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(_VoIP_GetStatus(), 1);
        EXPECT_EQ(_VoIP_DeInit(0), 1);
        PortoraFreeString(path);
    }
}

TEST_F(VoipExports, AudioFailureGivesItsText) {
    const struct {
        const char* fail;
        std::u16string text;
    } cases[] = {{"capture", u"Error Opening Recording Device"},
                 {"playback", u"Error Opening Playback Device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        setenv("QZ_VOIP_FAKE_AUDIO_FAIL", c.fail, 1);
        BSTR path = WavPath(Wav(16, 2, 16, 26460, 26460));
        BSTR error = nullptr;
        EXPECT_EQ(_VoIP_Init(path, &error, 0, 7, nullptr), 0);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::u16string(error, PortoraStringLength(error)), c.text);
        PortoraFreeString(error);
        // A caller that passes no place for the text must still get the 0.
        EXPECT_EQ(_VoIP_Init(path, nullptr, 0, 7, nullptr), 0);
        PortoraFreeString(path);
    }
}

TEST_F(VoipExports, RingingStationAndItsAddress) {
    BSTR path = WavPath(Wav(16, 2, 16, 26460, 26460));
    ASSERT_EQ(_VoIP_Init(path, nullptr, 0, 7, nullptr), 1);
    PortoraFreeString(path);
    // An address other than the library's own shows that the client info reports the sender.
    FakeDoorStation station("127.0.0.5");
    station.Target("127.0.0.1", signalPort_, rtpPort_);
    station.Send(0xB3, 0x01020304);
    // The ring arrives over a socket, so the status is polled for up to five seconds.
    ASSERT_TRUE(FakeDoorStation::WaitFor([] { return _VoIP_GetStatus() == 2; }, 5000ms));
    int32_t info[5] = {};
    _VoIP_GetClientInfo(info);
    // The number sent comes first, 0x01020304 being 16909060 in decimal, then the four parts of
    // the station's address in reading order.
    EXPECT_EQ(std::vector<int32_t>(info, info + 5), (std::vector<int32_t>{16909060, 127, 0, 0, 5}));
    _VoIP_GetClientInfo(nullptr);
    int32_t w = -1, h = -1;
    EXPECT_EQ(_VoIP_GetImageExt(nullptr, &w, &h), 0);
    std::vector<uint8_t> buffer(230400);
    EXPECT_EQ(_VoIP_GetImageExt(buffer.data(), &w, &h), 0);
    // The station has sent no picture, so the call returns 0 and leaves the width as it was.
    EXPECT_EQ(w, -1);
    // Reject: the station gets SIG_BYE.
    _VoIP_SendCommand(0, 1, 0);
    ASSERT_TRUE(FakeDoorStation::WaitFor([&] { return station.Count(0xB5) > 0; }, 5000ms));
}

}  // namespace
