/*
 * Maps a three-level tree, buildings with departments with rooms, onto flat INI sections whose
 * names carry the path in two-digit numbers. Reading sets the defaults, then descends as far as
 * the counts allow, taking each count from the file before the loop it bounds. Saving walks the
 * same path in a batch and writes it to disk only at the end. Places at every level have the same
 * five fields, so one pair of helpers reads and writes them all.
 */
#include "config/mod_userinoutinifile.h"

#include <algorithm>

#include "config/number_text.h"
#include "config/program_folder.h"
#include "config/program_values.h"
#include "config/settings_file.h"

namespace Mod_UserInOutiniFile {

namespace {

QString FilePath() {
    return ProgramFolder::SystemSetupFile(QStringLiteral("QDXUSetup.INI"));
}

// Pads to two digits, 3 giving "03" and 10 giving "10", so each level takes a fixed width in a
// section name.
QString Two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The order must match the pointers in Field, as both are picked by the same index; a key added
// here also needs a pointer there and a higher limit in the two loops below.
const char* const kPlaceKeys[] = {"NAME", "INCONTROLLER", "INFKEY", "OUTCONTROLLER", "OUTFKEY"};

// A template so that ReadPlace gets writable pointers and WritePlace, with a const place,
// read-only ones. The result points into p and lasts no longer than p does; k must be 0 to 4.
template <typename Place>
auto* Field(Place& p, int k) {
    decltype(&p.Name) fields[] = {&p.Name, &p.InController, &p.InFKey, &p.OutController,
                                  &p.OutFKey};
    return fields[k];
}

void ReadPlace(const SettingsFile::Batch& file, const QString& section, InOutPlace& place) {
    for (int k = 0; k < 5; ++k) {
        const QString v = file.Get(section, QLatin1String(kPlaceKeys[k]));
        // An absent and an empty value look alike here, and both leave the default in place.
        if (!v.isEmpty()) *Field(place, k) = v;
    }
}

bool WritePlace(SettingsFile::Batch& file, const QString& section, const InOutPlace& place) {
    for (int k = 0; k < 5; ++k) {
        if (!file.Set(section, QLatin1String(kPlaceKeys[k]), *Field(place, k))) return false;
    }
    return true;
}

// A count read from the file: kept when absent or not a number, held within 0 to 10.
void ReadCount(const SettingsFile::Batch& file, const QString& section, const QString& key,
               int16_t& count) {
    const auto v =
        NumberText::StrictInt(file.Get(section, key).toStdString(), INT32_MIN, INT32_MAX);
    // "25" becomes 10 and "-3" becomes 0. The upper limit keeps the loops in fnc_ReadInOutSetup
    // inside the tables, and 0 makes them skip the level.
    if (v) count = static_cast<int16_t>(std::clamp(*v, 0, kInOutPlaces));
}

}  // namespace

InOutConfig& InOut() {
    static InOutConfig config;
    return config;
}

namespace {
// Leaves every count at 0 and every place blank until the defaults or the file are read again.
const program_values::OnReset kInOutReset([] { InOut() = InOutConfig{}; });
}  // namespace

QString fnc_GetInOutIni(const QString& section, const QString& key) {
    return SettingsFile::Read(FilePath(), section, key);
}

bool fnc_PutInOutIni(const QString& section, const QString& key, const QString& value) {
    return SettingsFile::Write(FilePath(), section, key, value);
}

void fnc_DefaultInOutSetup(InOutConfig& c, const SetupConfig& setup) {
    c.BuildingCount = 2;
    c.DeptCount[1] = c.DeptCount[2] = 2;
    for (int b = 1; b <= 2; ++b) c.RoomCount[b][1] = c.RoomCount[b][2] = 2;
    // Taken from setup as it stands now, so setup has to be loaded before this call for the site's
    // own key name to be used.
    const QString key1 = setup.FunctionKeyNames[1];
    auto reset = [&key1](InOutPlace& p, const QString& name) {
        p = {name, QStringLiteral("None"), key1, QStringLiteral("None"), key1};
    };
    // Names all places, not just those within the counts, so a larger count in the file finds them
    // already filled.
    for (int b = 1; b <= kInOutPlaces; ++b) {
        reset(c.Building[b], QStringLiteral("BLDG-") + QString::number(b));
        for (int d = 1; d <= kInOutPlaces; ++d) {
            reset(c.Dept[b][d], QStringLiteral("DEPT-") + QString::number(d));
            for (int r = 1; r <= kInOutPlaces; ++r) {
                reset(c.Room[b][d][r], QStringLiteral("ROOM-") + QString::number(r));
            }
        }
    }
}

void fnc_ReadInOutSetup(InOutConfig& c, const SetupConfig& setup) {
    fnc_DefaultInOutSetup(c, setup);
    SettingsFile::Batch file;
    if (!file.Load(FilePath())) return;
    ReadCount(file, QStringLiteral("TOTALBLDG"), QStringLiteral("NUM"), c.BuildingCount);
    for (int b = 1; b <= c.BuildingCount; ++b) {
        const QString bldg = QStringLiteral("BLDG") + Two(b);
        ReadCount(file, bldg, QStringLiteral("DEPTNUM"), c.DeptCount[b]);
        ReadPlace(file, bldg, c.Building[b]);
        for (int d = 1; d <= c.DeptCount[b]; ++d) {
            // Building 2, department 1, room 2 is spread over the sections "BLDG02", "DEPT0201"
            // and "ROOM020102".
            const QString dept = QStringLiteral("DEPT") + Two(b) + Two(d);
            ReadCount(file, dept, QStringLiteral("ROOMNUM"), c.RoomCount[b][d]);
            ReadPlace(file, dept, c.Dept[b][d]);
            for (int r = 1; r <= c.RoomCount[b][d]; ++r) {
                ReadPlace(file, QStringLiteral("ROOM") + Two(b) + Two(d) + Two(r), c.Room[b][d][r]);
            }
        }
    }
}

bool fnc_SaveInOutSetup(const InOutConfig& c) {
    SettingsFile::Batch file;
    if (!file.Load(FilePath())) return false;
    // The record may hold any count, so it is limited again here and in the loops: 12 is stored as
    // 10 with ten places written, and -1 as 0 with none.
    auto count = [](int n) { return QString::number(std::clamp(n, 0, kInOutPlaces)); };
    if (!file.Set(QStringLiteral("TOTALBLDG"), QStringLiteral("NUM"), count(c.BuildingCount))) {
        return false;
    }
    for (int b = 1; b <= std::min<int>(c.BuildingCount, kInOutPlaces); ++b) {
        const QString bldg = QStringLiteral("BLDG") + Two(b);
        if (!file.Set(bldg, QStringLiteral("DEPTNUM"), count(c.DeptCount[b])) ||
            !WritePlace(file, bldg, c.Building[b])) {
            return false;
        }
        for (int d = 1; d <= std::min<int>(c.DeptCount[b], kInOutPlaces); ++d) {
            const QString dept = QStringLiteral("DEPT") + Two(b) + Two(d);
            if (!file.Set(dept, QStringLiteral("ROOMNUM"), count(c.RoomCount[b][d])) ||
                !WritePlace(file, dept, c.Dept[b][d])) {
                return false;
            }
            for (int r = 1; r <= std::min<int>(c.RoomCount[b][d], kInOutPlaces); ++r) {
                if (!WritePlace(file, QStringLiteral("ROOM") + Two(b) + Two(d) + Two(r),
                                c.Room[b][d][r])) {
                    return false;
                }
            }
        }
    }
    return file.Save(FilePath());
}

}  // namespace Mod_UserInOutiniFile
