/*
 * Composes the error-log entries of the transfers: LogDeviceError puts the controller's
 * description before the caller's message and its device error text after it, and hands the whole
 * to LogError.
 */
#include "data/transfer_log.h"

#include "config/error_log.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"

namespace Mod_Database {

QString ControllerText(int k) {
    // Outside 1 to 400 the handle has no name and machine 0.
    const device::ControllerHandle c = device::Resolve(k);
    // Controller 3 named Gate on machine 7 gives "controller 3 (Gate, machine 7)".
    return QStringLiteral("controller %1 (%2, machine %3)").arg(k).arg(c.name).arg(c.machine);
}

void LogError(const QString& routine, const QString& description) {
    mdl_function::fnc_ErrorLog(
        {0, description, QStringLiteral("Mod_Database")},
        QStringLiteral("Mod_Database - ") + routine + QStringLiteral("_err"));
}

QString DeviceErrorForLog(int k) {
    const QString text = Mod_TQ7000::fnc_GetLastErrorText(k);
    return text.isEmpty() ? QStringLiteral("no device error text") : text;
}

void LogDeviceError(const QString& routine, int k, const QString& what) {
    // Read now, so log before another device call replaces the controller's last error.
    const QString text = DeviceErrorForLog(k);
    LogError(routine,
             ControllerText(k) + QStringLiteral(": ") + what + QStringLiteral(": ") + text);
}

}  // namespace Mod_Database
