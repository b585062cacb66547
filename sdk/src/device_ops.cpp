// Connect, disconnect and enable.
#include "codepage.h"
#include "exchange.h"
#include "operations.h"
#include "trv9qcom.h"

namespace sdk {

bool ParseIpv4(const std::string& text, uint32_t* address) {
    uint32_t value = 0;
    int groups = 0;
    size_t i = 0;
    while (groups < 4) {
        size_t digits = 0;
        uint32_t group = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            group = group * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || group > 255) return false;
        value = (value << 8) | group;
        if (++groups < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    if (i != text.size()) return false;
    *address = value;
    return true;
}

namespace {

// Every connect starts from a clean selection: the thread's link for this machine ends.
int Connect(CTerminal& t, uint32_t machine, int ok) {
    if (ok == 1) {
        t.machine = machine;
        return Done(t);
    }
    t.lastError = GetLastErrorX();
    return 0;
}

void Restart(CTerminal& t, uint32_t machine) {
    t.lastError = kNotDone;
    SetMachineIDX(machine);
    EndX();
}

}  // namespace

int ConnectSerial(CTerminal& t, uint32_t machine, int32_t port, int32_t baud) {
    Restart(t, machine);
    return Connect(t, machine, StartComX(port, baud));
}

int ConnectTcpip(CTerminal& t, uint32_t machine, const std::u16string& address, int32_t port,
                 int32_t password) {
    uint32_t ip = 0;
    if (!ParseIpv4(ToLegacy(address), &ip)) {
        t.lastError = kBadArgument;
        return 0;
    }
    Restart(t, machine);
    return Connect(t, machine,
                   StartTcpX(ip, static_cast<uint16_t>(port), static_cast<uint32_t>(password)));
}

void Disconnect(CTerminal& t, uint32_t machine) {
    t.machine = 0;
    t.lastError = kOk;
    SetMachineIDX(machine);
    EndX();
}

int EnableDevice(CTerminal& t, uint32_t machine, int32_t flag) {
    Begin(t, machine);
    uint16_t result = 0;
    uint32_t value = 0;
    // Any answer counts: the terminal's result word is not judged.
    if (!SendCommand(t, flag ? DeviceCommand::EnableDevice : DeviceCommand::DisableDevice, 0, 0) ||
        !ReceiveResult(t, &result, &value))
        return 0;
    return Done(t);
}

}  // namespace sdk
