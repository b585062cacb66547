#include "data/controller_hold.h"

#include "config/mod_languagetable.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "platform/pump.h"

namespace Mod_TQ7000 {

namespace {

constexpr int kEnableTries = 3;
constexpr int kTimeSyncPeriod = 3000;

bool TcpIpMode() {
    return Setup().ISCommTypeTcpIp == 1;
}

bool IndexValid(int k) {
    return k >= 1 && k <= site::kMaxControllers;
}

}  // namespace

bool fnc_EnableDevice(int k, bool flag) {
    const device::ControllerHandle c = device::Resolve(k);
    if (!c.element) return false;
    const QString& address = site::Controllers().Address[k];
    if (TcpIpMode()) {
        if (address.isEmpty()) return false;
        // The answer decides nothing: a terminal may refuse pings and still take commands.
        if (!flag) Mod_PingTest::fnc_Ping(address, 3);
    }
    for (int attempt = 0; attempt < kEnableTries; ++attempt) {
        if (c.element->EnableDevice(c.machine, flag ? device::True : device::False)) return true;
        // A terminal that let the whole deadline pass is not asked twice more.
        int32_t code = 0;
        c.element->GetLastError(c.machine, code);
        if (device::Unanswered(code)) return false;
        if (attempt + 1 < kEnableTries) Mod_GeneralFun::fnc_Delay(0);
    }
    return false;
}

void fnc_DisconnectAll() {
    // Every link is let go, so a visit under way is cut rather than waited for: a terminal that
    // trickles its answers would otherwise hold the caller (a close, STOP) for its deadlines.
    const int cancelled = PlatformCancelled();
    PlatformSetCancel(1);
    const int count = site::Controllers().ControllerCount;
    for (int i = 1; i <= count && i <= site::kMaxControllers; ++i) {
        // A controller that was never created has nothing to end; the others still do.
        if (const device::ControllerHandle c = device::Resolve(i); c.element)
            c.element->Disconnect(c.machine);
    }
    PlatformSetCancel(cancelled);
}

QString fnc_GetLastErrorText(int k) {
    const device::ControllerHandle c = device::Resolve(k);
    device::TRV9QPC* element = IndexValid(k) ? c.element : device::TRV9QPC1().Element(0);
    if (!element) return {};
    int32_t code = 0;
    element->GetLastError(c.machine, code);
    return device::DeviceErrorText(code);
}

QString FailureText(int k) {
    const QString text = fnc_GetLastErrorText(k);
    if (!text.isEmpty() && text != QLatin1String("OK")) return text;
    return Mod_LanguageTable::LanguageTable()[16];
}

bool fnc_TimeSync(const device::ControllerHandle& c, int32_t& counter) {
    if (counter == 0) {
        if (!c.element || !c.element->SetDeviceTime(c.machine)) return false;
        counter = 1;
        return true;
    }
    if (++counter >= kTimeSyncPeriod) counter = 0;
    return false;
}

}  // namespace Mod_TQ7000
