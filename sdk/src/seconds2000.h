// Terminal time: unsigned seconds since 2000-01-01 00:00:00 local time, every fourth year a
// leap year.
#pragma once

#include <cstdint>

namespace sdk {

struct DateTime {
    int year = 0;  // years since 2000
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// 1 for 2000-01-01.
int64_t DayNumber(int year, int month, int day);
uint32_t ToSeconds2000(const DateTime& t);
DateTime FromSeconds2000(uint32_t seconds);
// 1 = Sunday .. 7 = Saturday.
int Weekday(uint32_t seconds);

}  // namespace sdk
