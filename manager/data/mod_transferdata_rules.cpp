#include "data/mod_transferdata_rules.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "config/error_log.h"
#include "config/message_box.h"
#include "config/program_values.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"

namespace Mod_TransferData {

namespace {

constexpr int kHolidayRows = 256;
constexpr int kZoneRows = 8;
constexpr int kZones = 256;

// Day mask and the time kinds of the start and end of each day row of a zone.
struct DayRow {
    int mask, start, end;
};
constexpr DayRow kDayRows[kZoneRows] = {{1, 1, 2},   {2, 3, 4},    {4, 5, 6},    {8, 7, 8},
                                        {16, 9, 10}, {32, 11, 12}, {64, 13, 14}, {128, 15, 16}};

// Hours and minutes of a time text such as 08:30:00; 0 where a part is missing.
std::pair<int32_t, int32_t> HourMinute(const QString& text) {
    const QStringList parts = text.trimmed().split(':');
    const auto part = [&](int i) { return parts.size() > i ? parts[i].trimmed().toShort() : 0; };
    return {part(0), part(1)};
}

QDate HolidayDate(const QString& text) {
    QDate d = QDate::fromString(text.trimmed(), "yyyy-MM-dd");
    if (!d.isValid()) d = QDate::fromString(text.trimmed(), Qt::ISODate);
    return d;
}

// The common send: acquire, copy, send, report a refusal, release. False when the controller
// could not be acquired: it is skipped without a box.
bool SendTable(int k, int32_t kind, const int32_t* rows, size_t count) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held) return false;
    std::vector<int32_t> copy(rows, rows + count);
    const device::ControllerHandle c = device::Resolve(k);
    if (!c.element->SetDeviceLongInfo(c.machine, kind, copy.data()))
        ShowMessage(Mod_TQ7000::fnc_GetLastErrorText(k), "Error");
    return true;
}

template <size_t N>
std::vector<int> SendToSelection(int selection, int32_t kind, const std::array<int32_t, N>& rows) {
    const int count = site::Controllers().ControllerCount;
    std::vector<int> skipped;
    const auto send = [&](int k) {
        if (!SendTable(k, kind, rows.data(), N)) skipped.push_back(k);
    };
    if (selection == 1) {
        for (int k = 1; k <= count; ++k) send(k);
    } else if (selection >= 2 && selection <= count + 1) {
        send(selection - 1);
    }
    return skipped;
}

void LogSpecialError(const char* sender, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("Mod_TransferData")},
                               QStringLiteral("Mod_TransferData - %1_err").arg(sender));
}

// A special-function kind: rows built from the settings' bytes once the controller is ours.
// fill returns the rows it had to send as zeros (1-based), for the error log.
template <size_t N, typename Fill>
bool SendSpecial(int k, int32_t kind, const char* sender, Fill fill) {
    std::array<int32_t, N> rows{};
    const QList<int> zeroed = fill(rows, Setup().SpecialFunctionTables);
    if (!SendTable(k, kind, rows.data(), N)) {
        // No box here (the operator sees nothing), but the failure must leave a trace.
        LogSpecialError(
            sender,
            QStringLiteral("Controller %1: %2").arg(k).arg(Mod_TQ7000::fnc_GetLastErrorText(k)));
        return false;
    }
    if (!zeroed.isEmpty()) {
        QStringList numbers;
        for (int r : zeroed) numbers << QString::number(r);
        LogSpecialError(sender, QStringLiteral("Controller %1: rows %2 out of range, sent as zeros")
                                    .arg(k)
                                    .arg(numbers.join(u',')));
    }
    return true;
}

// Upper limits of a row's bytes after its day mask (the mask takes any byte).
using Limits = std::initializer_list<int>;
constexpr int kHour = 23, kMinute = 59;

// Rows whose first byte is a day mask: valid when that byte is not 0. The packer would keep
// only the low bits of a wider value, so a row with any field out of range goes as zeros.
template <size_t N, size_t B>
QList<int> FillMasked(std::array<int32_t, N>& rows, const std::array<uint8_t, B>& bytes,
                      Limits limits) {
    const int perRow = static_cast<int>(limits.size()) + 1;
    const int ints = perRow + 1;
    QList<int> zeroed;
    for (size_t r = 0; r < N / ints; ++r) {
        const uint8_t* row = bytes.data() + r * perRow;
        bool inRange = true;
        int i = 1;
        for (int limit : limits) inRange = inRange && row[i++] <= limit;
        if (!inRange) {
            zeroed << static_cast<int>(r) + 1;
            continue;  // rows start as zeros
        }
        rows[r * ints] = row[0] != 0 ? 1 : 0;
        for (int j = 0; j < perRow; ++j) rows[r * ints + 1 + j] = row[j];
    }
    return zeroed;
}

}  // namespace

HolidayRows& HolidayDeviceTable() {
    static HolidayRows rows{};
    return rows;
}

TimezoneRows& TimezoneDeviceTable() {
    static TimezoneRows rows{};
    return rows;
}

namespace {
const program_values::OnReset kDeviceTablesReset([] {
    HolidayDeviceTable() = {};
    TimezoneDeviceTable() = {};
});
}  // namespace

void BlankHolidayRows(HolidayRows& rows) {
    for (int r = 0; r < kHolidayRows; ++r) {
        rows[r * 4] = 0;
        rows[r * 4 + 1] = 1;
        rows[r * 4 + 2] = 1;
        rows[r * 4 + 3] = 0;
    }
}

void BlankTimezoneRows(TimezoneRows& rows) {
    for (size_t r = 0; r < rows.size() / 6; ++r) {
        const int32_t blank[6] = {0, 255, 0, 0, 23, 59};
        std::copy(blank, blank + 6, rows.begin() + r * 6);
    }
}

void BuildHolidayRows(HolidayRows& rows) {
    const site::HolidayTable& h = site::Holidays();
    int row = 0;
    for (int i = 1; i <= h.HolidayCount && row < kHolidayRows; ++i) {
        if (h.Used[i] != "1") continue;
        const QDate date = HolidayDate(h.HolidayDate[i]);
        if (!date.isValid()) continue;  // not a date: no row rather than a wrong one
        rows[row * 4] = 1;
        rows[row * 4 + 1] = date.month();
        rows[row * 4 + 2] = date.day();
        ++row;
    }
}

void BuildTimezoneRows(TimezoneRows& rows) {
    const site::TimezoneTable& t = site::Timezones();
    for (int z = 1; z <= t.TimezoneCount; ++z) {
        const int n = t.TimeZoneNo[z].trimmed().toInt();
        if (n < 1 || n > kZones) continue;  // no rows of its own in the table
        for (int r = 0; r < kZoneRows; ++r) {
            const auto [sh, sm] = HourMinute(t.TimeZoneTime[z][kDayRows[r].start]);
            const auto [eh, em] = HourMinute(t.TimeZoneTime[z][kDayRows[r].end]);
            int32_t* row = rows.data() + ((n - 1) * kZoneRows + r) * 6;
            row[0] = 1;
            row[1] = kDayRows[r].mask;
            row[2] = sh;
            row[3] = sm;
            row[4] = eh;
            row[5] = em;
        }
    }
}

std::vector<int> fnc_SendHoliday() {
    BuildHolidayRows();
    const HolidayRows& rows = HolidayDeviceTable();
    std::vector<int> skipped;
    for (int k = 1; k <= site::Controllers().ControllerCount; ++k)
        if (!SendTable(k, 1, rows.data(), rows.size())) skipped.push_back(k);
    return skipped;
}

std::vector<int> fnc_SendTimezone(int selection) {
    BuildTimezoneRows();
    return SendToSelection(selection, 2, TimezoneDeviceTable());
}

std::vector<int> fnc_SendTimezoneBuffer(int selection) {
    return SendToSelection(selection, 2, TimezoneDeviceTable());
}

bool fnc_GetTimezone(int k) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held) return false;
    TimezoneRows copy{};
    const device::ControllerHandle c = device::Resolve(k);
    if (c.element->GetDeviceLongInfo(c.machine, 2, copy.data()))
        TimezoneDeviceTable() = copy;
    else
        ShowMessage(Mod_TQ7000::fnc_GetLastErrorText(k), "Error");
    return true;
}

bool fnc_SendDayLight(int k) {
    return SendSpecial<4 * 6>(k, 3, "fnc_SendDayLight",
                              [](auto& rows, const SpecialFunctionLists& s) {
                                  QList<int> zeroed;
                                  for (int r = 0; r < 4; ++r) {
                                      const uint8_t* b = s.DayLight.data() + r * 5;
                                      if (b[0] > 99 || !QDate(2000 + b[0], b[1], b[2]).isValid() ||
                                          b[3] > kHour || b[4] > kMinute) {
                                          zeroed << r + 1;
                                          continue;
                                      }
                                      rows[r * 6] = 1;  // daylight rows are always in force
                                      for (int i = 0; i < 5; ++i) rows[r * 6 + 1 + i] = b[i];
                                  }
                                  return zeroed;
                              });
}

bool fnc_SendDoorMode(int k) {
    return SendSpecial<10 * 7>(
        k, 4, "fnc_SendDoorMode", [](auto& rows, const SpecialFunctionLists& s) {
            return FillMasked(rows, s.DoorMode, {kHour, kMinute, kHour, kMinute, 14});
        });
}

bool fnc_SendBellTime(int k) {
    return SendSpecial<20 * 5>(k, 5, "fnc_SendBellTime",
                               [](auto& rows, const SpecialFunctionLists& s) {
                                   return FillMasked(rows, s.BellTime, {kHour, kMinute, 254});
                               });
}

bool fnc_SendAutoDoor(int k) {
    return SendSpecial<6 * 6>(
        k, 6, "fnc_SendAutoDoor", [](auto& rows, const SpecialFunctionLists& s) {
            return FillMasked(rows, s.AutoDoor, {kHour, kMinute, kHour, kMinute});
        });
}

bool fnc_SendAutoFkey(int k) {
    return SendSpecial<5 * 7>(
        k, 7, "fnc_SendAutoFkey", [](auto& rows, const SpecialFunctionLists& s) {
            return FillMasked(rows, s.AutoFkey, {kHour, kMinute, kHour, kMinute, 39});
        });
}

bool fnc_SendNoActFkey(int k) {
    return SendSpecial<4>(k, 8, "fnc_SendNoActFkey", [](auto& rows, const SpecialFunctionLists& s) {
        // 40 is the terminal's "no key"; anything above would name no key either.
        for (int i = 0; i < 4; ++i) rows[i] = std::min<int32_t>(s.NoActFkey[i], 40);
        return QList<int>{};
    });
}

}  // namespace Mod_TransferData
