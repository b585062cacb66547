// Seconds2000: the terminal clock's count of seconds, from the day numbers of its own calendar.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>

namespace vmset {

// Day number of a date in the two-digit-year calendar (2000-01-01 is day 1).
int RtcYMD2Days(int year, int month, int day);
uint32_t Seconds2000(const QDateTime& local);

// The PC's local time; tests replace it.
using LocalClock = std::function<QDateTime()>;
LocalClock& CurrentLocalClock();
uint32_t RtcGetSecondsForWindows();

}  // namespace vmset
