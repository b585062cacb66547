// Mod_UserInOutiniFile: InOutConfig, the buildings, departments and rooms of the in/out panel,
// and its file "SystemSetup/QDXUSetup.INI".
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "config/setup_config.h"

inline constexpr int kInOutPlaces = 10;  // buildings, departments per building, rooms per one

struct InOutPlace {
    QString Name;
    QString InController;
    QString InFKey;
    QString OutController;
    QString OutFKey;
};

// Index 0 of every table is unused.
struct InOutConfig {
    int16_t BuildingCount = 0;
    std::array<int16_t, kInOutPlaces + 1> DeptCount{};
    std::array<std::array<int16_t, kInOutPlaces + 1>, kInOutPlaces + 1> RoomCount{};
    std::array<InOutPlace, kInOutPlaces + 1> Building;
    std::array<std::array<InOutPlace, kInOutPlaces + 1>, kInOutPlaces + 1> Dept;
    std::array<std::array<std::array<InOutPlace, kInOutPlaces + 1>, kInOutPlaces + 1>,
               kInOutPlaces + 1>
        Room;
};

namespace Mod_UserInOutiniFile {

// The program-wide record.
InOutConfig& InOut();

QString fnc_GetInOutIni(const QString& section, const QString& key);
bool fnc_PutInOutIni(const QString& section, const QString& key, const QString& value);

// Two buildings of two departments of two rooms, no readers, every key function key 1.
void fnc_DefaultInOutSetup(InOutConfig& config = InOut(), const SetupConfig& setup = Setup());
// Defaults, then the file; counts are kept within 0 to 10.
void fnc_ReadInOutSetup(InOutConfig& config = InOut(), const SetupConfig& setup = Setup());
// Writes the tree within the counts. False (the file unchanged) on failure.
bool fnc_SaveInOutSetup(const InOutConfig& config = InOut());

}  // namespace Mod_UserInOutiniFile
