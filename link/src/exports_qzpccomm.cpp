// The time-out export set, by name and through the ordinal table.
#include "qzpccomm.h"

#include "link_api.h"
#include "qzpccomm_binding.h"

// Exports a function even when the library is built with hidden visibility, so the dynamic linker
// can find it by name.
#define QZ_EXPORT __attribute__((visibility("default")))

extern "C" {

// Like the other exports here, a plain forward: arguments and result pass through unchanged, so
// argument checks and the choice of connection belong in qz::api, where both export sets share
// them.
QZ_EXPORT int StartComX(int portNumber, int baudRate) {
    return qz::api::StartComX(portNumber, baudRate);
}
QZ_EXPORT int StartUsbX(uint32_t driveMask, int volumeCheck, const char* label, int probe,
                        char* driveLetter, int keyByDrive) {
    return qz::api::StartUsbX(driveMask, volumeCheck, label, probe, driveLetter, keyByDrive);
}
// The older export set reaches the same qz::api function with loginMode 1 and keyByIp 0.
QZ_EXPORT int StartTcpX(uint32_t ipAddress, uint16_t port, uint32_t password, int loginMode,
                        int keyByIp) {
    return qz::api::StartTcpX(ipAddress, port, password, loginMode, keyByIp);
}
// Returns uint32_t where the other starts return int; a caller that takes the address from the
// ordinal table must cast it back to exactly this signature.
QZ_EXPORT uint32_t StartP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t password,
                             uint32_t key1, uint32_t key2, int* status) {
    return qz::api::StartP2pX(serverAddress, serverPort, password, key1, key2, status);
}
QZ_EXPORT void SetMachineIDX(uint32_t key) {
    qz::api::SetMachineIDX(key);
}
// The older set exports the same name without timeoutMs. C linkage keeps parameter types out of
// the symbol, so a program linked to the wrong library gets no link error.
QZ_EXPORT int SendCommandX(uint16_t command, uint16_t p16, uint32_t p32, int timeoutMs) {
    return qz::api::SendCommandX(command, p16, p32, timeoutMs);
}
QZ_EXPORT int RecExeResultX(uint16_t* result, uint32_t* value, int timeoutMs) {
    return qz::api::RecExeResultX(result, value, timeoutMs);
}
QZ_EXPORT int SendDataX(const void* data, uint32_t length) {
    return qz::api::SendDataX(data, length);
}
QZ_EXPORT int RecDataX(void* buffer, uint32_t length, int timeoutMs) {
    return qz::api::RecDataX(buffer, length, timeoutMs);
}
QZ_EXPORT int SendBigDataX(const void* data, uint32_t length) {
    return qz::api::SendBigDataX(data, length);
}
QZ_EXPORT int RecBigDataX(void* buffer, uint32_t length, int timeoutMs) {
    return qz::api::RecBigDataX(buffer, length, timeoutMs);
}
QZ_EXPORT void ComWakeUpX(void) {
    qz::api::ComWakeUpX();
}
QZ_EXPORT void EndX(void) {
    qz::api::EndX();
}
// A double comes back in a floating-point register on common platforms, so a caller that declares
// an integer result would read an unrelated value.
QZ_EXPORT double GetPercentX(void) {
    return qz::api::GetPercentX();
}
QZ_EXPORT int PrepareP2pX(uint32_t serverAddress, uint16_t serverPort, uint32_t key1, uint32_t key2,
                          int* year1, int* month1, int* day1, int* year2, int* month2, int* day2,
                          int* status) {
    return qz::api::PrepareP2pX(serverAddress, serverPort, key1, key2, year1, month1, day1, year2,
                                month2, day2, status);
}
QZ_EXPORT int SendCommandX_EXT(uint16_t command, int timeoutMs) {
    return qz::api::SendCommandX_EXT(command, timeoutMs);
}
QZ_EXPORT int SendAckX_EXT(uint16_t value) {
    return qz::api::SendAckX_EXT(value);
}
QZ_EXPORT int RecvAckX_EXT(uint32_t* value, int timeoutMs) {
    return qz::api::RecvAckX_EXT(value, timeoutMs);
}
QZ_EXPORT int RecvAcknCheckX_EXT(int timeoutMs) {
    return qz::api::RecvAcknCheckX_EXT(timeoutMs);
}
// data is not const here, unlike in SendDataX: the signature does not promise that the caller's
// buffer stays unchanged.
QZ_EXPORT int SendDataX_EXT(void* data, uint32_t length) {
    return qz::api::SendDataX_EXT(data, length);
}
QZ_EXPORT int RecvDataX_EXT(void* buffer, uint32_t length, int timeoutMs) {
    return qz::api::RecvDataX_EXT(buffer, length, timeoutMs);
}
QZ_EXPORT int ChangeCompanyMark_EXT(uint32_t mark) {
    return qz::api::ChangeCompanyMark_EXT(mark);
}
// One callback serves the whole process, whichever thread installs it. The relay client's waits
// give up when it returns 0.
QZ_EXPORT void SetTranseiveCallback(TranseiveCallback callback) {
    qz::api::SetTranseiveCallback(callback);
}

// Takes number, name and address from the one identifier f, so they cannot drift apart, and a
// function without a QzpccommOrdinal value fails to compile. The cast gives all entries one
// pointer type; the function may be called only after casting back.
#define QZ_ORDINAL(f) \
    { static_cast<int>(qz::QzpccommOrdinal::f), #f, reinterpret_cast<void (*)(void)>(&f) }

// extern is needed because a const array at namespace scope otherwise has internal linkage in C++.
// BindQzpccomm walks the entries until ordinal 0, so the closing entry must stay last and no real
// ordinal may be 0.
QZ_EXPORT extern const QzOrdinal QZPCCOMM_Ordinals[] = {
    QZ_ORDINAL(StartComX),
    QZ_ORDINAL(StartUsbX),
    QZ_ORDINAL(StartTcpX),
    QZ_ORDINAL(StartP2pX),
    QZ_ORDINAL(SetMachineIDX),
    QZ_ORDINAL(SendCommandX),
    QZ_ORDINAL(RecExeResultX),
    QZ_ORDINAL(SendDataX),
    QZ_ORDINAL(RecDataX),
    QZ_ORDINAL(SendBigDataX),
    QZ_ORDINAL(RecBigDataX),
    QZ_ORDINAL(ComWakeUpX),
    QZ_ORDINAL(EndX),
    QZ_ORDINAL(GetPercentX),
    QZ_ORDINAL(PrepareP2pX),
    QZ_ORDINAL(SendCommandX_EXT),
    QZ_ORDINAL(SendAckX_EXT),
    QZ_ORDINAL(RecvAckX_EXT),
    QZ_ORDINAL(RecvAcknCheckX_EXT),
    QZ_ORDINAL(SendDataX_EXT),
    QZ_ORDINAL(RecvDataX_EXT),
    QZ_ORDINAL(ChangeCompanyMark_EXT),
    QZ_ORDINAL(SetTranseiveCallback),
    {0, nullptr, nullptr},
};

}  // extern "C"
