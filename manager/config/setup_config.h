// SetupConfig: the program-wide record of the settings in Setup.INI.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

inline constexpr int kEventLevels = 8;
inline constexpr int kFunctionKeys = 40;
inline constexpr int kMaps = 99;
inline constexpr int kMapDoors = 20;

// The schedules sent to controllers as rule tables; byte lists, row after row.
struct SpecialFunctionLists {
    std::array<uint8_t, 20> DayLight{};
    std::array<uint8_t, 60> DoorMode{};
    std::array<uint8_t, 80> BellTime{};  // BellTime in bytes 0-39, BellTime1 in 40-79
    std::array<uint8_t, 30> AutoDoor{};
    std::array<uint8_t, 30> AutoFkey{};
    std::array<uint8_t, 4> NoActFkey{};
    bool operator==(const SpecialFunctionLists&) const = default;
};

// Index 0 of every per-level, per-key, per-map and per-door table is unused.
struct SetupConfig {
    int16_t DOORDISPLAY = 0;
    int16_t DatabaseType = 0;
    QString DATASOURCE;
    QString INITIALCATALOG;
    QString USERID;
    QString PASSWORD;  // plain in memory; protected in the file
    QString IntegrationServer;
    QString IntegrationDatabase;
    QString IntegrationUser;
    QString IntegrationPassword;
    QString IntegrationPort;
    QString IntegrationConnectionText;
    int16_t ExaminationMode = 0;
    int16_t TimeSetOff = 0;
    int16_t PingFailSave = 0;
    int16_t TreeMenuHideMonitor = 0;
    int16_t PowerOnEvent = 0;
    QString AlarmSoundFile;
    int32_t AlarmSoundCount = 0;
    QString INTER;
    QString STARTTIME;
    int16_t SYNCTIME = 0;
    QString SPCNT;
    QString SPTIME;
    int16_t LANGUAGE = 0;
    int16_t CARDTYPE = 0;
    int32_t CARDFACILITY = 0;
    QString FONTNAME;
    std::array<int16_t, kEventLevels + 1> EventLevelSave{};
    std::array<int16_t, kEventLevels + 1> EventLevelDisplay{};
    std::array<int32_t, kEventLevels + 1> EventLevelColor{};
    std::array<QString, kFunctionKeys + 1> FunctionKeyNames;
    int16_t GrantedPopup = 0;
    int16_t GrantedPopupTime = 0;
    int16_t RetiredDeleteController = 0;
    int16_t RetiredDeleteDatabase = 0;
    int16_t EventGrantedHistorySave = 0;
    int16_t ISCommTypeTcpIp = 0;
    // What an empty password box of a new TCP/IP controller receives.
    QString DefaultPassword;
    SpecialFunctionLists SpecialFunctionTables;
    std::array<int16_t, kMaps + 1> MapEnabled{};
    std::array<QString, kMaps + 1> MapName;
    std::array<QString, kMaps + 1> MapPicture;
    std::array<std::array<int32_t, kMapDoors + 1>, kMaps + 1> MapDoorController{};
    std::array<std::array<QString, kMapDoors + 1>, kMaps + 1> MapDoorControllerText;
    std::array<std::array<int32_t, kMapDoors + 1>, kMaps + 1> MapDoorX{};
    std::array<std::array<int32_t, kMapDoors + 1>, kMaps + 1> MapDoorY{};
    std::array<std::array<int32_t, kMapDoors + 1>, kMaps + 1> MapDoorMap{};
    int16_t VORKELHistory = 0;
    int16_t DisplayNameInController = 0;
    int16_t PhotoLog = 0;
    QString MDBPassword;
    int16_t AutoSaveEnUser = 0;
    int16_t AutoTranseferEnUser = 0;
    int16_t AutoTransferFromDB = 0;
    int16_t AutoDeleteFromDB = 0;
    int16_t ClientEnable = 0;
    // Addresses and networks the monitoring clients may come from.
    QString ClientAllow = QStringLiteral("127.0.0.0/8");
    QString ClientBind;  // the address the monitoring server listens on; empty: every one
    // Addresses and networks the door-open requests may come from, and the address its server
    // listens on (empty: every one).
    QString KioskAllow = QStringLiteral("127.0.0.0/8");
    QString KioskBind;

    bool operator==(const SetupConfig&) const = default;
};

// The program-wide record.
SetupConfig& Setup();

// Optional features by character position of INTER (1-based): "1" is on, anything else, and a
// position beyond the end, is off.
bool InterOn(const SetupConfig& config, int position);
// The character at the position, or a null character beyond the end (position 10 has three
// behaviours).
QChar InterChar(const SetupConfig& config, int position);
// Sets a position, first extending a shorter text with "0" characters.
void SetInter(SetupConfig& config, int position, bool on);
