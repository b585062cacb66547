// The checksum's number helpers.
#include <gtest/gtest.h>

#include <vector>

#include "transfer/template_checksum.h"

namespace {

using namespace Mod_Database;

// The sum adds whole four-byte groups as little-endian words and wraps at 32 bits: 0xFFFFFFFF + 2
// leaves 1. Seven bytes hold one whole group, so the three 9s add nothing.
TEST(TemplateCheckSum, Sums) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // Kept apart from the vector's size so that a row can claim fewer bytes than it holds,
        // more, or a negative count; 400 over four bytes still sums just those four.
        int16_t length;
        uint32_t sum;
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"first byte least significant", {1, 2, 3, 4}, 4, 0x04030201u},
        {"two words", {1, 0, 0, 0, 2, 0, 0, 0}, 8, 3},
        {"a last partial group is ignored", {1, 0, 0, 0, 9, 9, 9}, 7, 1},
        {"only the length counts", {1, 0, 0, 0, 2, 0, 0, 0}, 4, 1},
        {"a length beyond the bytes", {5, 0, 0, 0}, 400, 5},
        {"a negative length", {5, 0, 0, 0}, -4, 0},
        {"modulo 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}, 8, 1},
        {"all ones", {0xF0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0}, 8, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(fnc_TemplateCheckSum(c.bytes, c.length), c.sum) << c.name;
}

// Zeros pad on the left up to 32 digits, so 5 becomes 29 zeros and "101"; 2^32 needs 33 digits and
// keeps its leading 1.
TEST(TemplateCheckSum, BinaryText) {
    const struct {
        uint64_t value;
        QString text;
    } cases[] = {
        {0, QString(32, u'0')},
        {5, QString(29, u'0') + "101"},
        {0x80000000u, "1" + QString(31, u'0')},
        {0xFFFFFFFFu, QString(32, u'1')},
        {0x100000000ull, "1" + QString(32, u'0')},  // more than 32 digits, unpadded
    };
    for (const auto& c : cases) EXPECT_EQ(fnc_ToBinaryString32(c.value), c.text) << c.value;
}

// The fraction is cut toward zero, not floored: -2.5 gives -2, where a floor would give -3. The
// last row lies beyond a signed 32-bit integer.
TEST(TemplateCheckSum, IntegerPart) {
    const struct {
        double value, part;
    } cases[] = {{2.5, 2},   {-2.5, -2}, {0.0, 0},
                 {7.999, 7}, {-0.5, 0},  {4294967295.0, 4294967295.0}};
    for (const auto& c : cases) EXPECT_EQ(fnc_IntPart(c.value), c.part) << c.value;
}

}  // namespace
