/*
 * Turns a local date and time into seconds since 2000-01-01 00:00:00, by way of a day number that
 * looks only at the year's last two digits.
 */
#include "rtc_seconds.h"

namespace vmset {

namespace {
constexpr int rtcDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

int RtcYMD2Days(int year, int month, int day) {
    const int y = year % 100;
    // Counts the leap days of the years before y, year 0 included: y = 5 gives 1825 + 2 = 1827.
    // Year 0 has none before it, hence its own case.
    int days = y == 0 ? 0 : 365 * y + (y - 1) / 4 + 1;
    for (int m = 1; m < month && m <= 12; ++m) days += rtcDaysPerMonth[m - 1];
    if (y % 4 == 0 && month > 2) days += 1;
    return days + day;
}

uint32_t Seconds2000(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    // Day 1 has to count as zero elapsed days.
    const uint32_t days = static_cast<uint32_t>(RtcYMD2Days(d.year(), d.month(), d.day()) - 1);
    return ((days * 24 + static_cast<uint32_t>(t.hour())) * 60 +
            static_cast<uint32_t>(t.minute())) *
               60 +
           static_cast<uint32_t>(t.second());
}

LocalClock& CurrentLocalClock() {
    static LocalClock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

uint32_t RtcGetSecondsForWindows() {
    return Seconds2000(CurrentLocalClock()());
}

}  // namespace vmset
