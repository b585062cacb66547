// The 28 entries of the device-parameter screen's parameter list: what each reads and writes on
// the controller and the value list whose positions stand for the device's values.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace controllers {

enum class ParameterKind {
    None,       // "None": nothing chosen
    Info,       // a device setting, GetDeviceInfo / SetDeviceInfo
    Clock,      // GetDeviceTime / SetDeviceTime
    Separator,  // reads nothing
    Counter,    // GetDeviceStatus
};

struct DeviceParameter {
    QString entry;
    ParameterKind kind = ParameterKind::None;
    int32_t index = 0;       // device index of the setting or counter
    bool writable = false;   // a setting the program may set
    int32_t offset = 0;      // device value = value-list position + offset
    bool card_type = false;  // read by bands, not by position
    QStringList values;
};

constexpr int kParameterCount = 28;

// Position 0 to 27.
const DeviceParameter& Parameter(int position);

// The value-list position for a value read; nothing when the list has no entry for it.
std::optional<int> PositionOf(const DeviceParameter& p, int32_t value);

}  // namespace controllers
