// Error-log entries of the user transfers: what the polling pass must not show in a box.
#pragma once

#include <QString>

namespace Mod_Database {

// "controller k (name, machine m)" for the entries below.
QString ControllerText(int k);

// Appends one entry under "Mod_Database - <routine>_err".
void LogError(const QString& routine, const QString& description);

// The controller's last device error text as the log writes it: "no device error text" when
// it has none.
QString DeviceErrorForLog(int k);

// The same for a failed device exchange, with the controller's device error text appended.
void LogDeviceError(const QString& routine, int k, const QString& what);

}  // namespace Mod_Database
