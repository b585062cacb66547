// Day masks both ways.
#include <gtest/gtest.h>

#include "config/mod_daymask.h"

namespace {

using namespace Mod_DayMask;

// The bits run from HOL at 1 through SUN at 2 up to SAT at 128, so 124 = 4+8+16+32+64 gives MON to
// FRI. Bits above the low eight are ignored: 258 reads as 2, SUN.
TEST(DayMask, Text) {
    const struct {
        int32_t mask;
        const char* text;
    } cases[] = {{3, "HOL,SUN,"},
                 {124, "MON,TUE,WED,THU,FRI,"},
                 {254, "SUN,MON,TUE,WED,THU,FRI,SAT,"},
                 {255, "ALL"},
                 {0, ""},
                 {1, "HOL,"},
                 {128, "SAT,"},
                 {256 + 2, "SUN,"}};
    for (const auto& c : cases) EXPECT_EQ(fnc_DayMaskText(c.mask), c.text) << c.mask;
}

TEST(DayMask, FromChecks) {
    EXPECT_EQ(fnc_DayMaskFromChecks(1, 1, 1, 1, 1, 1, 1, 1), 255);
    EXPECT_EQ(fnc_DayMaskFromChecks(0, 0, 0, 0, 0, 0, 0, 1), 128);
    EXPECT_EQ(fnc_DayMaskFromChecks(1, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(fnc_DayMaskFromChecks(2, 1, 0, 0, 0, 0, 0, 0), 2);  // 2 is not a tick
    EXPECT_EQ(fnc_DayMaskFromChecks(0, 0, 1, 1, 1, 1, 1, 0), 124);
    EXPECT_EQ(fnc_DayMaskFromChecks(-1, 0, 0, 0, 0, 0, 0, 0), 0);
}

// The twelve positions map one to one onto the masks listed here. 252 is Monday to Saturday,
// 4+8+16+32+64+128.
TEST(DayMask, ListPositions) {
    const uint8_t masks[] = {255, 1, 2, 3, 4, 8, 16, 32, 64, 128, 124, 252};
    for (int16_t p = 0; p < 12; ++p) {
        EXPECT_EQ(fnc_IndexToDayMask(p), masks[p]) << p;
        if (p > 0) {
            EXPECT_EQ(fnc_DayMaskToIndex(masks[p]), p) << p;
        }
    }
    EXPECT_EQ(fnc_DayMaskToIndex(255), 0);
    EXPECT_EQ(fnc_DayMaskToIndex(0), 0);
    EXPECT_EQ(fnc_DayMaskToIndex(6), 0);  // not offered: lost in a trip through the list
    EXPECT_EQ(fnc_IndexToDayMask(fnc_DayMaskToIndex(6)), 255);
    // The two directions fail differently: a position outside 0 to 11 gives mask 0, while an
    // unlisted mask gives position 0, which stands for 255.
    EXPECT_EQ(fnc_IndexToDayMask(12), 0);
    EXPECT_EQ(fnc_IndexToDayMask(-1), 0);
}

}  // namespace
