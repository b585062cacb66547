#include "data/controller_hold.h"

#include "config/mod_languagetable.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_status.h"
#include "data/device_controls.h"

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
    device::TRV9QPC* element = device::TRV9QPC1().Element(k);
    if (!IndexValid(k) || !element) return false;
    const QString& address = site::Controllers().Address[k];
    if (TcpIpMode()) {
        if (address.isEmpty()) return false;
        // The answer decides nothing: a terminal may refuse pings and still take commands.
        if (!flag) Mod_PingTest::fnc_Ping(address, 3);
    }
    const int32_t machine = site::MachineNumber(k);
    for (int attempt = 0; attempt < kEnableTries; ++attempt) {
        if (element->EnableDevice(machine, flag ? device::True : device::False)) return true;
        // A terminal that let the whole deadline pass is not asked twice more.
        int32_t code = 0;
        element->GetLastError(machine, code);
        if (device::Unanswered(code)) return false;
        if (attempt + 1 < kEnableTries) Mod_GeneralFun::fnc_Delay(0);
    }
    return false;
}

void fnc_DisconnectAll() {
    const int count = site::Controllers().ControllerCount;
    for (int i = 1; i <= count && i <= site::kMaxControllers; ++i) {
        // A controller that was never created has nothing to end; the others still do.
        if (device::TRV9QPC* element = device::TRV9QPC1().Element(i))
            element->Disconnect(site::MachineNumber(i));
    }
}

QString fnc_GetLastErrorText(int k) {
    device::TRV9QPC* element = device::TRV9QPC1().Element(IndexValid(k) ? k : 0);
    if (!element) return {};
    int32_t code = 0;
    element->GetLastError(site::MachineNumber(k), code);
    return device::DeviceErrorText(code);
}

QString FailureText(int k) {
    const QString text = fnc_GetLastErrorText(k);
    if (!text.isEmpty() && text != QLatin1String("OK")) return text;
    return Mod_LanguageTable::LanguageTable()[16];
}

bool fnc_TimeSync(int k) {
    if (!IndexValid(k)) return false;
    int32_t& counter = site::Status().TimeSyncCounter[k];
    if (counter == 0) {
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        if (!element || !element->SetDeviceTime(site::MachineNumber(k))) return false;
        counter = 1;
        return true;
    }
    if (++counter >= kTimeSyncPeriod) counter = 0;
    return false;
}

}  // namespace Mod_TQ7000
