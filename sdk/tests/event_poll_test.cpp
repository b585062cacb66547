// The ICMP event probe: request bytes worked out by hand, replies crafted through a fake
// channel, and one real probe of the loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>

#include "event_poll.h"
#include "platform/internet_checksum.h"
#include "trv9qpcdll.h"

namespace {

using namespace sdk;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTerminal = 0x7F000009;

TEST(EventPoll, RequestBytes) {
    const Bytes expected = {0x08, 0x00, 0x5F, 0x96, 0x45, 0x23, 0x00, 0x00, 'Q', 'U',
                            'O',  'R',  'I',  'D',  'A',  'N',  ':',  'E',  'V', 'E',
                            'N',  'T',  '_',  'P',  'O',  'L',  'L',  'I',  'N', 'G',
                            0,    0,    0,    0,    0,    0,    0,    0,    0,   0};
    EXPECT_EQ(BuildPollRequest(0x2345, 0), expected);
    // The checksum of a message that carries its checksum is 0.
    const Bytes other = BuildPollRequest(0xBEEF, 513);
    EXPECT_EQ(platform::InternetChecksum(other.data(), other.size()), 0);
    EXPECT_EQ(other[6], 0x01);
    EXPECT_EQ(other[7], 0x02);
}

// Stands in for the socket: records what is sent, hands out queued messages.
class FakeChannel : public platform::IcmpChannel {
  public:
    struct Packet {
        uint32_t from;
        Bytes message;
    };
    uint16_t Identifier() const override { return 0x2345; }
    bool Send(uint32_t, const uint8_t* m, size_t n) override {
        sent.emplace_back(m, m + n);
        return sendWorks;
    }
    int Receive(uint8_t* buffer, size_t capacity, int timeoutMs, uint32_t* from) override {
        if (queue.empty()) {
            waited += timeoutMs;
            return 0;
        }
        Packet p = queue.front();
        queue.pop_front();
        const size_t n = std::min(capacity, p.message.size());
        std::copy_n(p.message.begin(), n, buffer);
        *from = p.from;
        return static_cast<int>(n);
    }
    bool sendWorks = true;
    std::deque<Packet> queue;
    std::vector<Bytes> sent;
    int waited = 0;
};

Bytes Reply(uint8_t type, uint16_t id, uint16_t seq, const std::string& payload) {
    // Sized up front: filling a brace-initialised vector trips a GCC 12 -Warray-bounds false
    // positive.
    Bytes m(8 + payload.size() + 1, 0);
    m[0] = type;
    m[4] = uint8_t(id);
    m[5] = uint8_t(id >> 8);
    m[6] = uint8_t(seq);
    m[7] = uint8_t(seq >> 8);
    std::copy(payload.begin(), payload.end(), m.begin() + 8);
    return m;
}

TEST(EventPoll, RepliesAndForeignPackets) {
    const std::string polling = "QUORIDAN:EVENT_POLLING";
    struct Case {
        const char* what;
        std::vector<FakeChannel::Packet> packets;
        int32_t result;
    };
    const Case cases[] = {
        {"events waiting", {{kTerminal, Reply(0, 0x2345, 7, polling + ":1")}}, 3},
        {"no events", {{kTerminal, Reply(0, 0x2345, 7, polling + ":0")}}, 2},
        {"plain echo", {{kTerminal, Reply(0, 0x2345, 7, polling)}}, 1},
        {"nothing", {}, 0},
        {"another identifier only", {{kTerminal, Reply(0, 0x1111, 7, polling + ":1")}}, 0},
        {"foreign packets first",
         {{kTerminal, Reply(8, 0x2345, 7, polling)},          // our own request, looped back
          {0x7F000001, Reply(0, 0x2345, 7, polling + ":1")},  // another address
          {kTerminal, Reply(0, 0x1111, 7, polling)},          // another program's
          {kTerminal, Reply(0, 0x2345, 6, polling)},          // an older probe's
          {kTerminal, Bytes{0, 0, 0}},                        // too short to be anything
          {kTerminal, Reply(0, 0x2345, 7, polling + ":1")}},
         3},
        {"reply without a zero", {{kTerminal, Bytes{0, 0, 0, 0, 0x45, 0x23, 7, 0, 'x'}}}, 1},
    };
    for (const Case& c : cases) {
        FakeChannel channel;
        channel.queue.assign(c.packets.begin(), c.packets.end());
        EXPECT_EQ(ProbeEvents(channel, kTerminal, 7), c.result) << c.what;
        ASSERT_EQ(channel.sent.size(), 1u);
        EXPECT_EQ(channel.sent[0], BuildPollRequest(0x2345, 7));
    }
    FakeChannel refused;
    refused.sendWorks = false;
    refused.queue.push_back({kTerminal, Reply(0, 0x2345, 7, polling + ":1")});
    EXPECT_EQ(ProbeEvents(refused, kTerminal, 7), 0);
}

// A terminal that never answers: each receive waits its whole time-out, as poll() does.
class SilentChannel : public platform::IcmpChannel {
  public:
    uint16_t Identifier() const override { return 0x2345; }
    bool Send(uint32_t, const uint8_t*, size_t) override { return true; }
    int Receive(uint8_t*, size_t, int timeoutMs, uint32_t*) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return 0;
    }
};

// The probe waits its whole time for an answer, the last part of a millisecond included.
TEST(EventPoll, AnUnansweredProbeWaitsItsWholeTime) {
    for (const int waitMs : {1, 2, 7, 49, 50, 51, 133}) {
        SCOPED_TRACE(testing::Message() << waitMs << " ms");
        SilentChannel channel;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ProbeEvents(channel, kTerminal, 7, waitMs), kNoReply);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(waitMs));
    }
}

TEST(EventPoll, LoopbackAnswersWithAPlainEcho) {
    if (!platform::OpenIcmpChannel(0)) GTEST_SKIP() << "no ping socket and no raw socket here";
    BSTR address = PortoraAllocString(u"127.0.0.1", 9);
    const auto start = std::chrono::steady_clock::now();
    // The kernel echoes the payload unchanged: alive, old convention. Two probes take
    // successive sequence numbers on the same socket.
    EXPECT_EQ(_GetDeviceNetworkStatus(address), 1);
    EXPECT_EQ(_GetDeviceNetworkStatus(address), 1);
    PortoraFreeString(address);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    BSTR bad = PortoraAllocString(u"127.0.0", 7);
    EXPECT_EQ(_GetDeviceNetworkStatus(bad), 0);
    PortoraFreeString(bad);
}

}  // namespace
