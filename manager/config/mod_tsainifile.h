// Mod_TSAIniFile: TimeShiftConfig and its file "SystemSetup/ATTSetup.INI".
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>

inline constexpr int kTimeShifts = 10;
inline constexpr int kWorkSchedules = 10;
inline constexpr int kScheduleItems = 40;

// Index 0 of every table is unused.
struct TimeShiftConfig {
    int16_t TotalTS = 0;
    std::array<QString, kTimeShifts + 1> TSName;
    std::array<int16_t, kTimeShifts + 1> TotalWS{};
    // WorkSchedule[t][w][i], items 1 to 40, each held as text.
    std::array<std::array<std::array<QString, kScheduleItems + 1>, kWorkSchedules + 1>,
               kTimeShifts + 1>
        WorkSchedule;
};

namespace Mod_TSAIniFile {

// The program-wide record.
TimeShiftConfig& TimeShift();

QString ReadIniATT(const QString& section, const QString& key);
bool WriteIniATT(const QString& section, const QString& key, const QString& value);

// The defaults: three shifts named "TS-1" .. "TS-10", three schedules each, items 1 to 30.
void fnc_DefaultTimeShifts(TimeShiftConfig& config = TimeShift());

// Defaults, then the file. user_ids: the UserID column of the user table; the result holds
// each user's shift number ("1" to "10"; "1" when the file has none that is usable), in the
// same order. Counts are kept within 1 to 10.
QStringList LoadTSASetup(std::span<const QString> user_ids, TimeShiftConfig& config = TimeShift());

// Writes TotalTS, then TSName and TotalWS of each shift, to [CONFIG]. False on failure.
bool SaveTSAConfig(const TimeShiftConfig& config = TimeShift());
// Writes the key "t-w" of [WORKSCHEDULE]. False (nothing written) for a shift or schedule
// outside 1 to 10, an item holding a comma (it would split the stored line), or a failed write.
bool fnc_SaveWorkSchedule(int16_t shift, int16_t schedule,
                          const TimeShiftConfig& config = TimeShift());

}  // namespace Mod_TSAIniFile
