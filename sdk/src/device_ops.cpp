// Connect, disconnect and enable.
#include "address.h"
#include "codepage.h"
#include "exchange.h"
#include "operations.h"
#include "trv9qcom.h"

namespace sdk {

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
