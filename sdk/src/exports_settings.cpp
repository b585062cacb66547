// Exports of the device settings, door, identity texts and rule tables.
#include "exchange.h"
#include "export_helpers.h"
#include "operations.h"
#include "trv9qpcdll.h"

using namespace sdk;
using namespace sdk::exports;

extern "C" {

// Index and value pointer are passed on unchecked, so range and null checks are left to the
// operation. The same holds for the status and door exports below.
SDK_EXPORT int32_t _GetDeviceInfo(uint32_t machine, int32_t index, int32_t* value) {
    return OnTerminal(machine,
                      [&](CTerminal& t) { return GetDeviceInfo(t, machine, index, value); });
}

SDK_EXPORT int32_t _SetDeviceInfo(uint32_t machine, int32_t index, int32_t value) {
    return OnTerminal(machine,
                      [&](CTerminal& t) { return SetDeviceInfo(t, machine, index, value); });
}

SDK_EXPORT int32_t _GetDeviceStatus(uint32_t machine, int32_t index, int32_t* value) {
    return OnTerminal(machine,
                      [&](CTerminal& t) { return GetDeviceStatus(t, machine, index, value); });
}

SDK_EXPORT int32_t _GetDoorStatus(uint32_t machine, int32_t* status, int32_t* value) {
    return OnTerminal(machine,
                      [&](CTerminal& t) { return GetDoorStatus(t, machine, status, value); });
}

SDK_EXPORT int32_t _SetDoorStatus(uint32_t machine, int32_t command, int32_t value) {
    return OnTerminal(machine,
                      [&](CTerminal& t) { return SetDoorStatus(t, machine, command, value); });
}

namespace {
// The text is fetched into a local first and allocated for the caller only after success, so a
// failure leaves *text unchanged. A null text is allowed: the exchange still runs and 1 is
// returned without handing anything out.
int32_t IdentityExport(uint32_t machine, DeviceCommand code, BSTR* text) {
    return OnTerminal(machine, [&](CTerminal& t) {
        std::u16string value;
        if (!GetIdentityText(t, machine, code, &value)) return 0;
        if (text) *text = ToBstr(value);
        return 1;
    });
}
}  // namespace

SDK_EXPORT int32_t _GetProductCode(uint32_t machine, BSTR* text) {
    return IdentityExport(machine, DeviceCommand::GetProductCode, text);
}

SDK_EXPORT int32_t _GetSerialNumber(uint32_t machine, BSTR* text) {
    return IdentityExport(machine, DeviceCommand::GetSerialNumber, text);
}

SDK_EXPORT int32_t _GetCompanyName(uint32_t machine, BSTR* text, int32_t* x, int32_t* y) {
    return OnTerminal(machine, [&](CTerminal& t) {
        std::u16string name;
        // Here a null text is not optional as in IdentityExport: it goes on as nullptr, and the
        // code below relies on GetCompanyName returning 0 for it, since it writes through text
        // untested.
        if (!GetCompanyName(t, machine, text ? &name : nullptr, x, y)) return 0;
        *text = ToBstr(name);
        return 1;
    });
}

// Never succeeds: the address of a terminal is not something the terminal is asked for.
SDK_EXPORT int32_t _GetMachineIP(BSTR, uint32_t machine, BSTR*) {
    // The result is 0 either way, but a registered machine also gets kNotDone as its last error,
    // replacing an earlier one.
    return OnTerminal(machine, [&](CTerminal& t) {
        t.lastError = kNotDone;
        return 0;
    });
}

// The operation sees the table as read-only; in _GetDeviceLongInfo the same parameter is the
// output, so the caller's table must have room for the chosen kind.
SDK_EXPORT int32_t _SetDeviceLongInfo(uint32_t machine, int32_t kind, void* table) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return SetDeviceLongInfo(t, machine, kind, static_cast<const int32_t*>(Indirect(table)));
    });
}

SDK_EXPORT int32_t _GetDeviceLongInfo(uint32_t machine, int32_t kind, void* table) {
    return OnTerminal(machine, [&](CTerminal& t) {
        return GetDeviceLongInfo(t, machine, kind, static_cast<int32_t*>(Indirect(table)));
    });
}

}  // extern "C"
