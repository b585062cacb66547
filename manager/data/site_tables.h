// The site's tables as the whole program reads them: controllers, holidays and time zones,
// indexed from 1, every value held as the text the database returned.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace site {

constexpr int kMaxControllers = 400;
constexpr int kMaxHolidays = 372;
constexpr int kMaxTimezones = 254;
constexpr int kTimeKinds = 16;

template <int N>
using Column = std::array<QString, N + 1>;  // index 0 holds nothing

struct ControllerTable {
    int16_t ControllerCount = 0;
    Column<kMaxControllers> ControllerName, ID, Address, Port, Password, Fire, SerialPort;
};

struct HolidayTable {
    int16_t HolidayCount = 0;
    Column<kMaxHolidays> HolidayDate, HolidayName, Used;
};

struct TimezoneTable {
    int16_t TimezoneCount = 0;
    Column<kMaxTimezones> TimeZoneNo, TimeZoneName;
    // Zone index by kind 1 to 16; kind 0 holds nothing.
    std::array<std::array<QString, kTimeKinds + 1>, kMaxTimezones + 1> TimeZoneTime;
};

// The program-wide tables.
ControllerTable& Controllers();
HolidayTable& Holidays();
TimezoneTable& Timezones();

// The controller's machine number: its ID text as a 32-bit integer (0 when it is not one).
int32_t MachineNumber(int controller);

}  // namespace site
