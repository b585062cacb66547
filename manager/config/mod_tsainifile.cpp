/*
 * Fills a TimeShiftConfig with built-in defaults, lays the values of ATTSetup.INI over them, and
 * writes the record back in two separate ways. SaveTSAConfig stores the counts and shift names in
 * one batch; fnc_SaveWorkSchedule stores the items of a single schedule. Changed items therefore
 * need their own call for each shift and schedule. Users' shift numbers come from the same file
 * but are returned as a list and are not kept in the record.
 */
#include "config/mod_tsainifile.h"

#include <algorithm>
#include <optional>

#include "config/number_text.h"
#include "config/program_folder.h"
#include "config/program_values.h"
#include "config/settings_file.h"

namespace Mod_TSAIniFile {

namespace {

const QString kConfig = QStringLiteral("CONFIG");
const QString kWorkSchedule = QStringLiteral("WORKSCHEDULE");

QString FilePath() {
    return ProgramFolder::SystemSetupFile(QStringLiteral("ATTSetup.INI"));
}

// Items 1 to 30 of the default schedules 1 (also 4 to 10), 2 and 3.
const char* const kDefaultItems[3][30] = {
    {"0",   "0", "1",    "1",   "1",   "1",    "1",    "0",    "0", "All",
     "540", "0", "1080", "0",   "All", "1080", "540",  "1440", "1", "720",
     "780", "1", "0",    "480", "1",   "1140", "1440", "0",    "0", "0"},
    {"0",   "0",   "0",    "0", "0", "0", "0", "1", "0",   "All", "540", "0",    "720", "0", "All",
     "720", "540", "1440", "0", "0", "0", "1", "0", "480", "1",   "780", "1440", "0",   "0", "0"},
    {"1",   "1", "0",    "0",   "0",   "0",    "0",    "0",    "0",   "All",
     "540", "0", "1080", "0",   "All", "1080", "540",  "1440", "1",   "720",
     "780", "3", "0",    "540", "3",   "1080", "1440", "2",    "540", "1080"}};

// Gives no value for text that is not a number, so the caller's default stands; a number is pulled
// into 1 to 10, "0" becoming 1 and "25" becoming 10.
std::optional<int32_t> Count(const QString& text) {
    const auto v = NumberText::StrictInt(text.toStdString(), INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return std::clamp(*v, 1, 10);
}

}  // namespace

// Built at the first call, so code that runs during static initialization can use it whatever the
// order of the source files.
TimeShiftConfig& TimeShift() {
    static TimeShiftConfig config;
    return config;
}

namespace {
// A reset leaves the record empty, with TotalTS 0 and no names; the defaults return only with
// fnc_DefaultTimeShifts or LoadTSASetup.
const program_values::OnReset kTimeShiftReset([] { TimeShift() = TimeShiftConfig{}; });
}  // namespace

QString ReadIniATT(const QString& section, const QString& key) {
    return SettingsFile::Read(FilePath(), section, key);
}

bool WriteIniATT(const QString& section, const QString& key, const QString& value) {
    return SettingsFile::Write(FilePath(), section, key, value);
}

void fnc_DefaultTimeShifts(TimeShiftConfig& c) {
    c.TotalTS = 3;
    // All ten shifts and ten schedules are filled although the counts say three, so raising a
    // count exposes usable entries. Items 31 to 40 have no default and keep what the record holds.
    for (int t = 1; t <= kTimeShifts; ++t) {
        c.TotalWS[t] = 3;
        c.TSName[t] = QStringLiteral("TS-") + QString::number(t);
        for (int w = 1; w <= kWorkSchedules; ++w) {
            const int column = (w == 2) ? 1 : (w == 3) ? 2 : 0;
            for (int i = 1; i <= 30; ++i) {
                c.WorkSchedule[t][w][i] = QString::fromLatin1(kDefaultItems[column][i - 1]);
            }
        }
    }
}

QStringList LoadTSASetup(std::span<const QString> user_ids, TimeShiftConfig& c) {
    SettingsFile::Batch file;
    file.Load(FilePath());  // an unreadable file reads as an empty one: the defaults stand

    QStringList shifts;
    for (const QString& id : user_ids) {
        const auto v = NumberText::StrictInt(
            file.Get(QStringLiteral("USERTIMESHIFT"), id).toStdString(), 1, 10);
        shifts << QString::number(v.value_or(1));
    }

    // Has to come before the reads below, since they overwrite a field only where the file gives a
    // usable value.
    fnc_DefaultTimeShifts(c);
    if (const auto v = Count(file.Get(kConfig, QStringLiteral("TotalTS")))) {
        c.TotalTS = static_cast<int16_t>(*v);
    }
    for (int t = 1; t <= kTimeShifts; ++t) {
        const QString name = file.Get(kConfig, QStringLiteral("TSName") + QString::number(t));
        if (!name.isEmpty()) c.TSName[t] = name;
        if (const auto v =
                Count(file.Get(kConfig, QStringLiteral("TotalWS") + QString::number(t)))) {
            c.TotalWS[t] = static_cast<int16_t>(*v);
        }
    }
    for (int t = 1; t <= kTimeShifts; ++t) {
        for (int w = 1; w <= kWorkSchedules; ++w) {
            const QString v = file.Get(kWorkSchedule, QStringLiteral("%1-%2").arg(t).arg(w));
            if (v.isEmpty()) continue;
            // A line saved by fnc_SaveWorkSchedule ends in a comma, so its 40 items split into 41
            // pieces; the loop's first limit drops the empty last one. An empty piece within the
            // line does count: "5,,7" clears item 2.
            const QStringList items = v.split(u',');
            // A shorter line leaves the remaining items as they were.
            for (int i = 1; i <= kScheduleItems && i <= items.size(); ++i) {
                c.WorkSchedule[t][w][i] = items[i - 1];
            }
        }
    }
    return shifts;
}

bool SaveTSAConfig(const TimeShiftConfig& c) {
    SettingsFile::Batch file;
    if (!file.Load(FilePath())) return false;
    bool ok = file.Set(kConfig, QStringLiteral("TotalTS"), QString::number(c.TotalTS));
    // Writes all ten shifts whatever TotalTS is, matching what LoadTSASetup reads. The first
    // failed Set ends the loop, and the file is then not saved.
    for (int t = 1; t <= kTimeShifts && ok; ++t) {
        ok = file.Set(kConfig, QStringLiteral("TSName") + QString::number(t), c.TSName[t]) &&
             file.Set(kConfig, QStringLiteral("TotalWS") + QString::number(t),
                      QString::number(c.TotalWS[t]));
    }
    return ok && file.Save(FilePath());
}

bool fnc_SaveWorkSchedule(int16_t shift, int16_t schedule, const TimeShiftConfig& c) {
    if (shift < 1 || shift > kTimeShifts || schedule < 1 || schedule > kWorkSchedules) return false;
    QString value;
    for (int i = 1; i <= kScheduleItems; ++i) {
        const QString& item = c.WorkSchedule[shift][schedule][i];
        if (item.contains(u',')) return false;
        // Empty items get their comma too, because position alone tells an item's number: "0", an
        // empty item and "1" begin the line as "0,,1,".
        value += item + u',';
    }
    return WriteIniATT(kWorkSchedule, QStringLiteral("%1-%2").arg(shift).arg(schedule), value);
}

}  // namespace Mod_TSAIniFile
