/*
 * Runs single exchanges with a terminal, each a chain of a command, its data if it has some, and a
 * result frame, where the first step that fails ends the exchange with 0. ConnectTerminal has to
 * come first, since the other functions use the connection that the api holds. The settings
 * functions convert between the model and the setup record, and change the model only after the
 * terminal has confirmed with a nonzero result.
 */
#include "terminal_ops.h"

#include "rtc_seconds.h"
#include "setup_record.h"

namespace vmset {

namespace {

constexpr uint16_t kReadSetupRecord = 0x0502;
constexpr uint16_t kWriteSetupRecord = 0x0503;
constexpr uint16_t kReadInfo = 0x0117;
constexpr uint16_t kDeviceTypeIndex = 100;
constexpr uint16_t kEnableDevice = 0x0101;
constexpr uint16_t kDisableDevice = 0x0102;

}  // namespace

int ConnectTerminal(const QzpccommApi& api, const CVMSetProfile& p) {
    api.EndX();
    api.SetMachineIDX(static_cast<uint32_t>(p.machine_id));
    // Exact comparisons: a model filled otherwise connects nowhere.
    if (p.mode == "Ethernet")
        return api.StartTcpX(p.ip_address, static_cast<uint16_t>(p.tcp_port),
                             static_cast<uint32_t>(p.password), 1, 0);
    // The baud rate is kept as text; toInt gives 0 for text that is not a number.
    if (p.mode == "Serial") return api.StartComX(p.serial_port, p.baudrate.toInt());
    return 0;
}

int ReadSetupRecord(const QzpccommApi& api, CVMSetProfile& profile) {
    DeviceSetupRecord record{};
    uint16_t result = 0;
    uint32_t value = 0;
    // The terminal sends the record before its result frame.
    if (!api.SendCommandX(kReadSetupRecord, 0, 0, kExchangeTimeoutMs) ||
        !api.RecBigDataX(record.data(), record.size(), kExchangeTimeoutMs) ||
        !api.RecExeResultX(&result, &value, kExchangeTimeoutMs) || result == 0)
        return 0;
    ApplySetupRecord(record, profile);
    return 1;
}

int WriteSetupRecord(const QzpccommApi& api, CVMSetProfile& p, bool initialize_all,
                     const std::function<void(int)>& wait) {
    const DeviceSetupRecord record = BuildSetupRecord(p, RtcGetSecondsForWindows());
    // The parameter runs opposite to the flag: 0 goes out when everything is to be initialized, 1
    // otherwise.
    const uint16_t p16 = initialize_all ? 0 : 1;
    uint16_t result = 0;
    uint32_t value = 0;
    if (!api.SendCommandX(kWriteSetupRecord, p16, 0, kExchangeTimeoutMs) ||
        !api.SendBigDataX(record.data(), record.size()) ||
        !api.RecExeResultX(&result, &value, kExchangeTimeoutMs) || result == 0)
        return 0;
    // The terminal restarts its network with the new identity before it answers at it.
    if (wait) wait(kAdoptIdentityDelayMs);
    // A refused or failed write has returned by now, so the model still holds the settings that
    // reached the terminal.
    p.machine_id = p.machine_id_new;
    p.baudrate = p.baudrate_new;
    p.ip_address = p.ip_address_new;
    // A device port of 0 or less leaves the present TCP port in use.
    if (p.device_port > 0) p.tcp_port = p.device_port;
    p.password = p.password_new;
    return 1;
}

int QueryDeviceType(const QzpccommApi& api, uint32_t& type) {
    // Cleared first, so that after a failure the caller holds 0 and not an older type.
    type = 0;
    uint16_t result = 0;
    uint32_t value = 0;
    if (!api.SendCommandX(kReadInfo, kDeviceTypeIndex, 0, kExchangeTimeoutMs) ||
        !api.RecExeResultX(&result, &value, kExchangeTimeoutMs) || result == 0)
        return 0;
    type = value;
    return 1;
}

int EnableDevice(const QzpccommApi& api, int enable) {
    uint16_t result = 0;
    uint32_t value = 0;
    // The result word is not examined: the terminal's answer counts, whatever it says.
    return api.SendCommandX(enable ? kEnableDevice : kDisableDevice, 0, 0, kExchangeTimeoutMs) &&
                   api.RecExeResultX(&result, &value, kExchangeTimeoutMs)
               ? 1
               : 0;
}

}  // namespace vmset
