// Numbers in byte buffers, against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

namespace {

// Put and get are each compared with arrays written by hand, not with each other, so a byte-order
// mistake made in both would still show.
TEST(ByteOrder, ThirtyTwoBitsBothWays) {
    const struct {
        const char* name;
        uint32_t value;
        uint8_t le[4];
        uint8_t be[4];
    } cases[] = {
        {"distinct bytes", 0x12345678u, {0x78, 0x56, 0x34, 0x12}, {0x12, 0x34, 0x56, 0x78}},
        {"top bit set", 0x80000001u, {0x01, 0x00, 0x00, 0x80}, {0x80, 0x00, 0x00, 0x01}},
        {"all ones", 0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"zero", 0u, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is written at offset 1, between two 0xAA guard bytes.
        uint8_t out[6] = {0xAA, 0, 0, 0, 0, 0xAA};
        platform::PutLe32(out + 1, c.value);
        EXPECT_EQ(std::memcmp(out + 1, c.le, 4), 0);
        platform::PutBe32(out + 1, c.value);
        EXPECT_EQ(std::memcmp(out + 1, c.be, 4), 0);
        EXPECT_EQ(out[0], 0xAA);  // nothing written beside the four bytes
        EXPECT_EQ(out[5], 0xAA);
        EXPECT_EQ(platform::GetLe32(c.le), c.value);
        EXPECT_EQ(platform::GetBe32(c.be), c.value);
    }
}

TEST(ByteOrder, SixteenBitsBothWays) {
    const uint8_t bytes[] = {0x34, 0x12, 0xFF};
    EXPECT_EQ(platform::GetLe16(bytes), 0x1234);
    EXPECT_EQ(platform::GetBe16(bytes), 0x3412);
    // The read starts at the second byte, 0x12, followed by 0xFF. One of the two addresses read
    // here is odd, so the functions may not rely on alignment.
    EXPECT_EQ(platform::GetBe16(bytes + 1), 0x12FF);
    uint8_t out[3] = {0, 0, 0xAA};
    platform::PutLe16(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xEF);
    EXPECT_EQ(out[1], 0xBE);
    platform::PutBe16(out, 0xBEEF);
    EXPECT_EQ(out[0], 0xBE);
    EXPECT_EQ(out[1], 0xEF);
    // The guard after the two bytes must have survived both writes.
    EXPECT_EQ(out[2], 0xAA);
}

TEST(ByteOrder, SignedCharBuffersReadAsBytes) {
    // A char buffer holds bytes above 127 as negative values: they must not spread sign bits.
    const char text[] = {'\x80', '\xFF', '\x01', '\x90'};
    // The last byte is the highest, giving 90 01 FF 80. Widened with its sign, the first byte
    // would become 0xFFFFFF80 and fill the three bytes above it with ones.
    EXPECT_EQ(platform::GetLe32(text), 0x9001FF80u);
    EXPECT_EQ(platform::GetBe16(text), 0x80FF);
    char out[4];
    platform::PutLe32(out, 0x9001FF80u);
    EXPECT_EQ(std::memcmp(out, text, 4), 0);
}

}  // namespace
