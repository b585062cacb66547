/*
 * Builds the fixed table of device parameters and translates device values into positions in their
 * value lists. Build makes the entries in list order, Parameter hands them out by position, and
 * PositionOf uses an entry's offset or card bands to find the text for a value.
 */
#include "controllers/device_parameters.h"

#include <array>

namespace controllers {

namespace {

QStringList Numbered(int first, int last, const QString& prefix, const QString& suffix) {
    QStringList list;
    for (int n = first; n <= last; ++n) list << prefix + QString::number(n) + suffix;
    return list;
}

// Forty keys in groups of ten, then "NONE" at position 40: p = 13 gives "F2-3".
QStringList FunctionKeys() {
    QStringList list;
    for (int p = 0; p < 40; ++p) list << QStringLiteral("F%1-%2").arg(p / 10 + 1).arg(p % 10);
    return list << QStringLiteral("NONE");
}

// The offset is the device value of the first list entry. With offset 1, as for DoorRelay,
// position 0 stands for value 1; lists that start with an entry for zero keep offset 0.
DeviceParameter Info(const char* entry, int32_t index, QStringList values, int32_t offset = 0,
                     bool writable = true) {
    DeviceParameter p;
    p.entry = QLatin1String(entry);
    p.kind = ParameterKind::Info;
    p.index = index;
    p.writable = writable;
    p.offset = offset;
    p.values = std::move(values);
    return p;
}

// The value list stays empty, so PositionOf finds no position for such an entry.
DeviceParameter Plain(const char* entry, ParameterKind kind, int32_t index = 0) {
    DeviceParameter p;
    p.entry = QLatin1String(entry);
    p.kind = kind;
    p.index = index;
    return p;
}

std::array<DeviceParameter, kParameterCount> Build() {
    const QStringList off_on = {QStringLiteral("Off"), QStringLiteral("On")};
    DeviceParameter card = Info(
        "5 - CdType", 5,
        {"----", "26bit Wiegand", "34bit Wiegand", "35bit Wiegand", "37bit Wiegand"}, 0, false);
    // Card types are read by bands in PositionOf, so this flag makes it ignore the offset.
    card.card_type = true;
    std::array<DeviceParameter, kParameterCount> t = {
        Plain("None", ParameterKind::None),
        Info("1 - DoorRelay", 1, {"Relay 1", "Relay 2"}, 1),
        Info("2 - DoorMode", 2,
             {"[ANY MODE]", "[FINGER]", "[CD] or [FP]", "[ID&FP] or [CD]", "[ID&FP] or [ID&CD]",
              "[ID&FP] or [CD&FP]", "[OPEN]", "[CLOSE]", "[CD]", "[ID] or [FP]", "[ID] or [CD]",
              "[ID&CD]", "[CD&FP]", "[ID&FP]", "[ID&CD&FP]"}),
        Info("3 - DoorTime", 3, Numbered(1, 99, {}, QStringLiteral("Sec.")), 1),
        Info("4 - DoorAlarm", 4,
             QStringList{QStringLiteral("No")} + Numbered(1, 99, {}, QStringLiteral(" Sec."))),
        card,
        Info("6 - ReAccess", 6, Numbered(0, 9, {}, {}) << QStringLiteral("NONE")),
        Info("7 - Cd2Fun", 7, FunctionKeys()),
        Info("8 - AlmRelayFun", 8, FunctionKeys()),
        Info("9 - AlmBuzzFun", 9, FunctionKeys()),
        Info("10 - AntiPass", 10, {"No", "Yes"}),
        Info("11 - Fire", 11, {"Intrusion", "Fire"}),
        Info("12 - IdSecret", 12, off_on),
        Info("13 - Limit", 13,
             QStringList{QStringLiteral("None")} + Numbered(1, 600, {}, QStringLiteral(" Min."))),
        // The entry numbers from here on are not the device indexes: index 14 is not offered.
        Info("14 - VoiceOut", 15, off_on),
        Info("15 - MachineID", 16, Numbered(1, 400, QStringLiteral("ID : "), {}), 1, false),
        Info("16 - Baudrate", 17, {"9600 bps", "19200 bps", "38400 bps", "57600 bps", "115200 bps"},
             0, false),
        Plain("17 - DeviceTime", ParameterKind::Clock),
        Plain("-----------", ParameterKind::Separator),
        Plain("18 - UserCount", ParameterKind::Counter, 1),
        Plain("19 - ManagerCount", ParameterKind::Counter, 2),
        Plain("20 - FpCount", ParameterKind::Counter, 3),
        Plain("21 - CardCount", ParameterKind::Counter, 4),
        Plain("22 - SLogTotal", ParameterKind::Counter, 5),
        Plain("23 - SLogRead", ParameterKind::Counter, 6),
        Plain("24 - GLogTotal", ParameterKind::Counter, 7),
        Plain("25 - GLogRead", ParameterKind::Counter, 8),
        Plain("26 - CurDoorMode", ParameterKind::Counter, 9),
    };
    return t;
}

}  // namespace

// The table is built on the first call and kept, so returned references stay valid for later
// callers. A position outside the list is clamped: -1 gives the first entry and 28 the last.
const DeviceParameter& Parameter(int position) {
    static const std::array<DeviceParameter, kParameterCount> table = Build();
    return table[static_cast<size_t>(qBound(0, position, kParameterCount - 1))];
}

std::optional<int> PositionOf(const DeviceParameter& p, int32_t value) {
    // A DoorTime of 30 with offset 1 gives position 29, the text "30Sec."; a value of 0 gives -1
    // and so no position.
    int position = value - p.offset;
    // The bands are up to 26, 27 to 34, exactly 35, and above 35: 30 gives position 2 and 40 gives
    // position 4. Position 0, "----", is not produced here.
    if (p.card_type) position = value <= 26 ? 1 : value <= 34 ? 2 : value == 35 ? 3 : 4;
    if (position < 0 || position >= p.values.size()) return std::nullopt;
    return position;
}

}  // namespace controllers
