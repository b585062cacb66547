// One work schedule of the time-shift model read into numbers once per run, with the items
// that no editor stores set aside so that they never index or add anywhere.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <span>

#include "config/mod_tsainifile.h"

namespace attendance {

inline constexpr int kFunctionKeyCount = 40;
inline constexpr int kLastMinute = 2159;  // 35:59, the last time the editors can show

// The event filter and window of the IN or the OUT side.
struct ScheduleSide {
    // "All", a function-key name, or empty when the stored key is none the editors offer.
    QString fun_key;
    bool fun_key_usable = true;
    QString controller;  // "All" or a controller name
    int typical = 0;
    int window_start = 0, window_end = 0;
    bool window_usable = true;  // false: the window matches no event
};

struct OvertimeBand {
    int type = 0;  // result column 1..3; 0 computed and never shown
    int start = 0, end = 0;
    bool usable = true;  // false: adds to no column
};

struct WorkScheduleItems {
    std::array<bool, 9> applies{};  // by day code 1 (holiday) .. 8 (Saturday)
    ScheduleSide in, out;
    int lunch_start = 0, lunch_end = 0;  // both 0 when lunch is not deducted
    std::array<OvertimeBand, 3> bands;
    // "item n = value" for every item no editor stores.
    QStringList faults;
};

// Items of (shift, schedule); function_keys holds the key names 1..40 at their own index.
WorkScheduleItems ReadWorkSchedule(const TimeShiftConfig& config, int shift, int schedule,
                                   std::span<const QString> function_keys);

}  // namespace attendance
