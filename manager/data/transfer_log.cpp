#include "data/transfer_log.h"

#include "config/error_log.h"
#include "data/controller_hold.h"
#include "data/site_tables.h"

namespace transfer {

QString ControllerText(int k) {
    const bool known = k >= 1 && k <= site::kMaxControllers;
    return QStringLiteral("controller %1 (%2, machine %3)")
        .arg(k)
        .arg(known ? site::Controllers().ControllerName[k] : QString())
        .arg(known ? site::MachineNumber(k) : 0);
}

void LogError(const QString& routine, const QString& description) {
    mdl_function::fnc_ErrorLog(
        {0, description, QStringLiteral("Mod_Database")},
        QStringLiteral("Mod_Database - ") + routine + QStringLiteral("_err"));
}

QString DeviceErrorText(int k) {
    const QString text = Mod_TQ7000::fnc_GetLastErrorText(k);
    return text.isEmpty() ? QStringLiteral("no device error text") : text;
}

void LogDeviceError(const QString& routine, int k, const QString& what) {
    const QString text = DeviceErrorText(k);
    LogError(routine,
             ControllerText(k) + QStringLiteral(": ") + what + QStringLiteral(": ") + text);
}

}  // namespace transfer
