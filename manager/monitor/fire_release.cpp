/*
 * Sends the fire door command to each other controller whose Fire text equals that of the alarm's
 * controller. They are handled one after another, and a failure is logged before the loop moves
 * on.
 */
#include "monitor/fire_release.h"

#include "config/error_log.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_control.h"
#include "data/device_controls.h"
#include "data/site_tables.h"

namespace monitor {

namespace {

constexpr int32_t kTrue = -1;

void LogFailure(int k, const QString& what) {
    const site::ControllerTable& t = site::Controllers();
    mdl_function::fnc_ErrorLog(
        {0,
         QStringLiteral("fire door release of controller %1 (%2): %3 (%4)")
             .arg(k)
             .arg(t.ControllerName[static_cast<size_t>(k)], what, Mod_TQ7000::FailureText(k)),
         QStringLiteral("Portora_DUZE")},
        QStringLiteral("F_PanelAlarm - AlarmInsert"));
}

}  // namespace

void ReleaseFireGroup(int controller) {
    const site::ControllerTable& t = site::Controllers();
    if (controller < 1 || controller > t.ControllerCount) return;
    const QString group = t.Fire[static_cast<size_t>(controller)];
    for (int k = 1; k <= t.ControllerCount; ++k) {
        // With Fire texts "2", "0", "2" and an alarm at controller 1, only controller 3 gets the
        // command.
        if (k == controller || t.Fire[static_cast<size_t>(k)] != group) continue;
        // Lives for one pass of the loop, so the command and any logging of its refusal happen
        // while the controller is held.
        Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
        if (!held) {
            LogFailure(k, QStringLiteral("not acquired"));
            continue;
        }
        const device::ControllerHandle c = device::Resolve(k);
        // A controller without a device element is logged like a refused command.
        if (!c.element || !c.element->SetDoorStatus(c.machine, kFireDoorCommand, kTrue))
            LogFailure(k, QStringLiteral("door command refused"));
    }
}

}  // namespace monitor
