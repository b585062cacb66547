// fnc_restartall: every listed controller that answers is restarted; it comes back enabled,
// so only one whose restart failed is released.
#include <algorithm>

#include "config/error_log.h"
#include "config/mod_pingtest.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "integration/mod_process.h"
#include "integration/vm_database.h"

namespace Mod_Process {

namespace {

constexpr int kPingTries = 3;

void Restart(int k) {
    const site::ControllerTable& t = site::Controllers();
    if (t.Address[k].isEmpty() || Mod_PingTest::fnc_Ping(t.Address[k], kPingTries) != 0) return;
    const device::ControllerHandle c = device::Resolve(k);
    if (!c.element || !Mod_TQ7000::fnc_EnableDevice(k, false)) return;
    if (c.element->Restart(c.machine)) return;
    const QString reason = Mod_TQ7000::fnc_GetLastErrorText(k);
    Mod_TQ7000::fnc_EnableDevice(k, true);
    LogSiteError(QStringLiteral("fnc_restartall"), QStringLiteral("controller ") +
                                                       QString::number(k) +
                                                       QStringLiteral(" not restarted: ") + reason);
}

}  // namespace

void fnc_restartall() {
    const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) {
        // One controller's failure is its own; the others still restart.
        try {
            Restart(k);
        } catch (const std::exception& e) {
            LogSiteError(QStringLiteral("fnc_restartall"), QString::fromStdString(e.what()));
        }
    }
}

}  // namespace Mod_Process
