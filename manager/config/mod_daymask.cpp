/*
 * Converts the one-byte day mask to and from check flags, display text and list positions;
 * kListMasks serves both list directions, so a mask changed there changes in both.
 */
#include "config/mod_daymask.h"

namespace Mod_DayMask {

namespace {
// Day-type list positions 0 to 11 and their masks.
constexpr uint8_t kListMasks[] = {255, 1, 2, 3, 4, 8, 16, 32, 64, 128, 124, 252};
}  // namespace

QString fnc_DayMaskText(int32_t mask) {
    static const char* const kDays[] = {"HOL,", "SUN,", "MON,", "TUE,",
                                        "WED,", "THU,", "FRI,", "SAT,"};
    // Tested first, or a full mask would come out as all eight names; 3 gives "HOL,SUN," with its
    // trailing comma.
    if (mask == 255) return QStringLiteral("ALL");
    QString text;
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1 << bit)) text += QLatin1String(kDays[bit]);
    }
    return text;
}

uint8_t fnc_DayMaskFromChecks(int16_t f0, int16_t f1, int16_t f2, int16_t f3, int16_t f4,
                              int16_t f5, int16_t f6, int16_t f7) {
    const int16_t flags[] = {f0, f1, f2, f3, f4, f5, f6, f7};
    uint8_t mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (flags[bit] == 1) mask |= static_cast<uint8_t>(1 << bit);
    }
    return mask;
}

int16_t fnc_DayMaskToIndex(int32_t mask) {
    // Starts at 1, so 255 at position 0 and a mask found nowhere both give 0; 124, Monday to
    // Friday, gives 10.
    for (int16_t position = 1; position < 12; ++position) {
        if (mask == kListMasks[position]) return position;
    }
    return 0;
}

uint8_t fnc_IndexToDayMask(int16_t position) {
    if (position < 0 || position > 11) return 0;
    return kListMasks[position];
}

}  // namespace Mod_DayMask
