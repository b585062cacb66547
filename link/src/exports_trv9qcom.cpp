// The older export set that the device SDK imports: fixed time-outs, classic login keyed by
// machine id, and the thread's last error.
#include "trv9qcom.h"

#include "link_api.h"

#define QZ_EXPORT __attribute__((visibility("default")))

namespace {
// The SDK passes no time-outs; these are long enough for a terminal writing to its flash.
constexpr int kCommandTimeoutMs = TRV9QCOM_COMMAND_TIMEOUT_MS;
constexpr int kResultTimeoutMs = 10000;
constexpr int kDataTimeoutMs = 10000;
}  // namespace

extern "C" {

QZ_EXPORT int StartComX(int portNumber, int baudRate) {
    return qz::api::StartComX(portNumber, baudRate);
}
QZ_EXPORT int StartTcpX(uint32_t ipAddress, uint16_t port, uint32_t password) {
    return qz::api::StartTcpX(ipAddress, port, password, 1, 0);
}
QZ_EXPORT void SetMachineIDX(uint32_t key) {
    qz::api::SetMachineIDX(key);
}
QZ_EXPORT int SendCommandX(uint16_t command, uint16_t p16, uint32_t p32) {
    return qz::api::SendCommandX(command, p16, p32, kCommandTimeoutMs);
}
QZ_EXPORT int RecExeResultX(uint16_t* result, uint32_t* value) {
    return qz::api::RecExeResultX(result, value, kResultTimeoutMs);
}
QZ_EXPORT int SendDataX(const void* data, uint32_t length) {
    return qz::api::SendDataX(data, length);
}
QZ_EXPORT int RecDataX(void* buffer, uint32_t length) {
    return qz::api::RecDataX(buffer, length, kDataTimeoutMs);
}
QZ_EXPORT int SendBigDataX(const void* data, uint32_t length) {
    return qz::api::SendBigDataX(data, length);
}
QZ_EXPORT int RecBigDataX(void* buffer, uint32_t length) {
    return qz::api::RecBigDataX(buffer, length, kDataTimeoutMs);
}
QZ_EXPORT void EndX(void) {
    qz::api::EndX();
}
QZ_EXPORT int GetLastErrorX(void) {
    return qz::api::GetLastErrorX();
}

}  // extern "C"
