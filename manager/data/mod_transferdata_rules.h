// Rule tables built from the site tables and the special-function settings, and sent to the
// controllers (Mod_TransferData's rule-table part).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Mod_TransferData {

// Caller-form tables: rows of 32-bit integers, rows one after another.
using HolidayRows = std::array<int32_t, 256 * 4>;
using TimezoneRows = std::array<int32_t, 2048 * 6>;

HolidayRows& HolidayDeviceTable();
TimezoneRows& TimezoneDeviceTable();

// The rows the holiday and time-zone forms write before a send.
void BlankHolidayRows(HolidayRows& rows = HolidayDeviceTable());
void BlankTimezoneRows(TimezoneRows& rows = TimezoneDeviceTable());

// Fills the device tables from HolidayTable and TimezoneTable (rows of other zones and after
// the last used holiday keep what they held).
void BuildHolidayRows(HolidayRows& rows = HolidayDeviceTable());
void BuildTimezoneRows(TimezoneRows& rows = TimezoneDeviceTable());

// Each returns the controllers it skipped because they could not be acquired (no box for them;
// the caller decides where they are logged).
std::vector<int> fnc_SendHoliday();
// selection: 1 every controller, s from 2 controller s - 1, anything else none.
std::vector<int> fnc_SendTimezone(int selection);
std::vector<int> fnc_SendTimezoneBuffer(int selection);
// False when controller k could not be acquired.
bool fnc_GetTimezone(int k);
// The special-function senders, from Setup().SpecialFunctionTables to controller k. A row with
// a field out of its range goes as zeros, an inactive key above 40 as 40; such rows and a
// controller that cannot be acquired are written to the error log, without a box. False when
// controller k could not be acquired.
bool fnc_SendDayLight(int k);
bool fnc_SendDoorMode(int k);
bool fnc_SendBellTime(int k);
bool fnc_SendAutoDoor(int k);
bool fnc_SendAutoFkey(int k);
bool fnc_SendNoActFkey(int k);

}  // namespace Mod_TransferData
