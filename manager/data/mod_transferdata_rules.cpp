#include "data/mod_transferdata_rules.h"

#include <QDate>
#include <QStringList>
#include <vector>

#include "config/message_box.h"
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

// The common send: acquire, copy, send, report a refusal, release.
void SendTable(int k, int32_t kind, const int32_t* rows, size_t count) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held) return;  // a controller that cannot be acquired is skipped silently
    std::vector<int32_t> copy(rows, rows + count);
    if (!device::TRV9QPC1().Element(k)->SetDeviceLongInfo(site::MachineNumber(k), kind,
                                                          copy.data()))
        ShowMessage(Mod_TQ7000::fnc_GetLastErrorText(k), "Error");
}

template <size_t N>
void SendToSelection(int selection, int32_t kind, const std::array<int32_t, N>& rows) {
    const int count = site::Controllers().ControllerCount;
    if (selection == 1) {
        for (int k = 1; k <= count; ++k) SendTable(k, kind, rows.data(), N);
    } else if (selection >= 2 && selection <= count + 1) {
        SendTable(selection - 1, kind, rows.data(), N);
    }
}

// A special-function kind: rows built from the settings' bytes once the controller is ours.
template <size_t N, typename Fill>
void SendSpecial(int k, int32_t kind, Fill fill) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held) return;
    std::array<int32_t, N> rows{};
    fill(rows, Setup().SpecialFunctionTables);
    std::vector<int32_t> copy(rows.begin(), rows.end());
    if (!device::TRV9QPC1().Element(k)->SetDeviceLongInfo(site::MachineNumber(k), kind,
                                                          copy.data()))
        ShowMessage(Mod_TQ7000::fnc_GetLastErrorText(k), "Error");
}

// Rows whose first byte is a day mask: valid when that byte is not 0.
template <size_t N, size_t B>
void FillMasked(std::array<int32_t, N>& rows, const std::array<uint8_t, B>& bytes, int perRow) {
    const int ints = perRow + 1;
    for (size_t r = 0; r < N / ints; ++r) {
        rows[r * ints] = bytes[r * perRow] != 0 ? 1 : 0;
        for (int i = 0; i < perRow; ++i) rows[r * ints + 1 + i] = bytes[r * perRow + i];
    }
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

void fnc_SendHoliday() {
    BuildHolidayRows();
    const HolidayRows& rows = HolidayDeviceTable();
    for (int k = 1; k <= site::Controllers().ControllerCount; ++k)
        SendTable(k, 1, rows.data(), rows.size());
}

void fnc_SendTimezone(int selection) {
    BuildTimezoneRows();
    SendToSelection(selection, 2, TimezoneDeviceTable());
}

void fnc_SendTimezoneBuffer(int selection) {
    SendToSelection(selection, 2, TimezoneDeviceTable());
}

void fnc_GetTimezone(int k) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held) return;
    TimezoneRows copy{};
    if (device::TRV9QPC1().Element(k)->GetDeviceLongInfo(site::MachineNumber(k), 2, copy.data()))
        TimezoneDeviceTable() = copy;
    else
        ShowMessage(Mod_TQ7000::fnc_GetLastErrorText(k), "Error");
}

void fnc_SendDayLight(int k) {
    SendSpecial<4 * 6>(k, 3, [](auto& rows, const SpecialFunctionLists& s) {
        for (int r = 0; r < 4; ++r) {
            rows[r * 6] = 1;  // daylight rows are always in force
            for (int i = 0; i < 5; ++i) rows[r * 6 + 1 + i] = s.DayLight[r * 5 + i];
        }
    });
}

void fnc_SendDoorMode(int k) {
    SendSpecial<10 * 7>(
        k, 4, [](auto& rows, const SpecialFunctionLists& s) { FillMasked(rows, s.DoorMode, 6); });
}

void fnc_SendBellTime(int k) {
    SendSpecial<20 * 5>(
        k, 5, [](auto& rows, const SpecialFunctionLists& s) { FillMasked(rows, s.BellTime, 4); });
}

void fnc_SendAutoDoor(int k) {
    SendSpecial<6 * 6>(
        k, 6, [](auto& rows, const SpecialFunctionLists& s) { FillMasked(rows, s.AutoDoor, 5); });
}

void fnc_SendAutoFkey(int k) {
    SendSpecial<5 * 7>(
        k, 7, [](auto& rows, const SpecialFunctionLists& s) { FillMasked(rows, s.AutoFkey, 6); });
}

void fnc_SendNoActFkey(int k) {
    SendSpecial<4>(k, 8, [](auto& rows, const SpecialFunctionLists& s) {
        for (int i = 0; i < 4; ++i) rows[i] = s.NoActFkey[i];
    });
}

}  // namespace Mod_TransferData
