// Relay server messages against vectors worked out by hand, the reassembly of split server
// messages and the reading of peer address texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "relay_messages.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace relay = qz::relay;

// Packets are built as fixed-size arrays. As vectors they compare against the hand-written bytes
// in length as well as content, so a packet one byte too long fails too.
template <size_t N>
Bytes B(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

TEST(RelayVectors, ClientMessages) {
    // 127.0.0.1:40000: 40000 = 0x9C40, little-endian 40 9C 00 00 at 36; byte 110 = 2.
    Bytes reg(112, 0);
    reg[0] = 0x01;
    std::memcpy(reg.data() + 4, "127.0.0.1", 9);
    reg[36] = 0x40;
    reg[37] = 0x9C;
    reg[110] = 0x02;
    EXPECT_EQ(B(relay::RegisterPeerPkt("127.0.0.1", 40000, 0, 0)), reg);

    // Each key repeats one byte, so this vector shows where the two keys lie. The byte order shows
    // in the vectors that follow, where 7 is stored as 7, 0, 0, 0.
    EXPECT_EQ(B(relay::FindPeerPkt(0x11111111, 0x22222222)),
              (Bytes{0x03, 0, 0, 0, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
    EXPECT_EQ(B(relay::ToRelayPkt(7, 9)), (Bytes{0x0A, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(B(relay::UdpFindPeerPkt(7, 9)), (Bytes{0x0C, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(B(relay::FindPeerUnlockPkt(1, 2)), (Bytes{0x0B, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(B(relay::KeepAlivePkt()), (Bytes{0, 0, 0, 0}));
}

TEST(RelayVectors, LocalTextCutTo31Characters) {
    const char* longText = "0123456789012345678901234567890123456789";
    const auto p = relay::RegisterPeerPkt(longText, 1, 0xA, 0xB);
    // The text field covers bytes 4 to 35, which is 32 bytes. Of the 40 characters given, 31 are
    // kept and byte 35 stays zero as the terminator.
    EXPECT_EQ(std::memcmp(p.data() + 4, longText, 31), 0);
    EXPECT_EQ(p[35], 0);
    // The third and fourth arguments follow the port at 36, as little-endian words at 40 and 44.
    // An overlong text must not spill into them.
    EXPECT_EQ(platform::GetLe32(p.data() + 40), 0xAu);
    EXPECT_EQ(platform::GetLe32(p.data() + 44), 0xBu);
}

TEST(RelayInbox, SplitMessagesAreReassembled) {
    relay::Inbox inbox;
    Bytes stream = {0, 0, 0, 0};  // keep-alive, then a RegisterPeerRes
    Bytes res(48, 0);
    res[0] = 2;
    res[44] = 5;
    stream.insert(stream.end(), res.begin(), res.end());
    const uint8_t* m = nullptr;
    size_t size = 0;
    // In pieces of 3 bytes: nothing comes out before a message is whole.
    std::vector<size_t> sizes;
    for (size_t at = 0; at < stream.size(); at += 3) {
        // The stream is 4 + 48 = 52 bytes, so 17 pieces of 3 are followed by a last piece of 1.
        const size_t n = std::min<size_t>(3, stream.size() - at);
        std::memcpy(inbox.Room(), stream.data() + at, n);
        inbox.Added(n);
        // One piece can finish a message and begin the next: after the second piece 6 bytes are
        // held, the 4-byte keep-alive comes out and 2 bytes of the RegisterPeerRes remain. Looping
        // until Peek has no whole message covers that.
        while (inbox.Peek(&m, &size) == relay::Inbox::Front::Message) {
            sizes.push_back(size);
            inbox.Consume(size);
        }
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 48}));
    EXPECT_EQ(inbox.Held(), 0u);
}

TEST(RelayInbox, UnknownTypeAndShortFront) {
    struct Case {
        Bytes bytes;
        relay::Inbox::Front expected;
    };
    // The type is a 32-bit little-endian word, so 3 bytes cannot be judged yet. For the same
    // reason {0, 0, 0, 1} is unknown: its first byte alone would look like a keep-alive.
    const Case cases[] = {
        {{}, relay::Inbox::Front::NeedMore},
        {{4, 0, 0}, relay::Inbox::Front::NeedMore},
        {{4, 0, 0, 0, 1}, relay::Inbox::Front::NeedMore},
        {{1, 0, 0, 0}, relay::Inbox::Front::Unknown},  // our own type, never the server's
        {{3, 0, 0, 0}, relay::Inbox::Front::Unknown},
        {{0, 0, 0, 1}, relay::Inbox::Front::Unknown},
        {{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, relay::Inbox::Front::Message},
    };
    for (const Case& c : cases) {
        relay::Inbox inbox;
        std::copy(c.bytes.begin(), c.bytes.end(), inbox.Room());
        inbox.Added(c.bytes.size());
        const uint8_t* m = nullptr;
        size_t size = 0;
        EXPECT_EQ(inbox.Peek(&m, &size), c.expected) << c.bytes.size();
    }
}

TEST(RelayPeerText, StrictDottedIpv4Within32Bytes) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001}, {"10.1.2.3", true, 0x0A010203}, {"127.1", false, 0},
        {"0x7f.0.0.1", false, 0},        {"127.0.0.1 ", false, 0},       {"", false, 0},
        {"256.0.0.1", false, 0},         {"localhost", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t field[32] = {};
        // The copy leaves out the terminator; the zeroed field supplies it.
        std::memcpy(field, c.text, std::strlen(c.text));
        const auto a = relay::PeerAddress(field);
        ASSERT_EQ(a.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*a, c.address);
        }
    }
    // No terminator within the field: not read past it.
    uint8_t full[33];
    std::memset(full, '1', sizeof full);
    // This zero is at index 32, just behind the 32-byte field.
    full[32] = 0;
    EXPECT_FALSE(relay::PeerAddress(full).has_value());
}

}  // namespace
