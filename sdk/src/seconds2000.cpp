/*
 * Converts between calendar fields and a 32-bit count of seconds by way of a day number that
 * starts at 1. Both directions share one leap rule, so 2100 counts as a leap year here too.
 */
#include "seconds2000.h"

namespace sdk {

namespace {
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool Leap(int year) {
    return year % 4 == 0;
}
int MonthLength(int year, int month) {
    return kMonthDays[month - 1] + (month == 2 && Leap(year) ? 1 : 0);
}
}  // namespace

int64_t DayNumber(int year, int month, int day) {
    // Adds the leap days of the years before this one: year 4 gives 1460 + 0 + 1 = 1461.
    int64_t n = year <= 0 ? 0 : 365LL * year + (year - 1) / 4 + 1;
    for (int m = 1; m < month && m <= 12; ++m) n += kMonthDays[m - 1];
    if (Leap(year) && month > 2) n += 1;
    return n + day;
}

uint32_t ToSeconds2000(const DateTime& t) {
    const int64_t s = (DayNumber(t.year, t.month, t.day) - 1) * 86400 + t.hour * 3600LL +
                      t.minute * 60LL + t.second;
    return static_cast<uint32_t>(s);
}

DateTime FromSeconds2000(uint32_t s) {
    DateTime t;
    t.hour = static_cast<int>((s % 86400) / 3600);
    t.minute = static_cast<int>((s % 86400 % 3600) / 60);
    t.second = static_cast<int>(s % 60);
    uint32_t d = s / 86400 + 1;
    int y = 0;
    // d counts from 1, so day 366 of year 0 is still 31 December.
    for (uint32_t len; d > (len = Leap(y) ? 366u : 365u); ++y) d -= len;
    int m = 1;
    for (uint32_t len; m < 12 && d > (len = static_cast<uint32_t>(MonthLength(y, m))); ++m)
        d -= len;
    t.year = y;
    t.month = m;
    t.day = static_cast<int>(d);
    return t;
}

int Weekday(uint32_t s) {
    // Second 0 gives 6 % 7 + 1 = 7, a Saturday.
    return static_cast<int>((s / 86400 + 1 + 5) % 7 + 1);
}

}  // namespace sdk
