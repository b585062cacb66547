// The exchange exports: one step of a command on the thread's current connection.
#include "exchange_deadline.h"
#include "link_api.h"
#include "registry.h"

namespace qz::api {

namespace {

constexpr int kFixedTimeoutMs = 5000;

// The deadline's time-out for data of this length: none when it takes more than one frame.
int OneFrame(uint32_t length, int timeoutMs) {
    return length <= kMaxDataPayload ? timeoutMs : 0;
}

// Takes the guard, resolves the connection and runs op on it; 0 when refused or unresolved.
// One frame's exchange has a whole deadline (timeoutMs > 0); a transfer of many has none.
template <typename Op>
int OnCurrent(int timeoutMs, Op op) {
    ExchangeDeadline deadline(timeoutMs);
    ThreadGuard guard;
    if (!guard.Took()) return 0;
    auto conn = ResolveCurrent(guard.context);
    return conn ? op(*conn) : 0;
}

// A failed command send reopens the link and sends once more; callers rely on the retry.
template <typename Send>
int SendWithReopen(int timeoutMs, Send send) {
    ExchangeDeadline deadline(timeoutMs);
    ThreadGuard guard;
    if (!guard.Took()) return 0;
    LinkThreadContext& t = guard.context;
    t.lastError = kLinkOk;
    auto conn = ResolveCurrent(t);
    if (!conn) return 0;
    if (send(*conn)) return 1;
    if (!conn->Reopen()) {
        t.lastError = kLinkReconnect;
        return 0;
    }
    return send(*conn);
}

}  // namespace

int SendCommandX(uint16_t command, uint16_t p16, uint32_t p32, int timeoutMs) {
    return SendWithReopen(timeoutMs,
                          [&](CComm& c) { return c.SendCommand(command, p16, p32, timeoutMs); });
}

int SendCommandX_EXT(uint16_t command, int timeoutMs) {
    return SendWithReopen(timeoutMs,
                          [&](CComm& c) { return c.SendCommandExt(command, timeoutMs); });
}

int RecExeResultX(uint16_t* result, uint32_t* value, int timeoutMs) {
    ExchangeDeadline deadline(timeoutMs);
    ThreadGuard guard;
    if (!guard.Took()) return 0;
    if (result) *result = 0;
    if (value) *value = 0;
    auto conn = ResolveCurrent(guard.context);
    int16_t r = 0;
    int32_t v = 0;
    if (!conn || !conn->RecExeResult(&r, &v, timeoutMs)) return 0;
    if (result) *result = static_cast<uint16_t>(r);
    if (value) *value = static_cast<uint32_t>(v);
    return 1;
}

int SendDataX(const void* data, uint32_t length) {
    return OnCurrent(kFixedTimeoutMs,
                     [&](CComm& c) { return c.SendData(data, length, kFixedTimeoutMs); });
}

int RecDataX(void* buffer, uint32_t length, int timeoutMs) {
    return OnCurrent(timeoutMs, [&](CComm& c) { return c.RecData(buffer, length, timeoutMs); });
}

int SendBigDataX(const void* data, uint32_t length) {
    return OnCurrent(0, [&](CComm& c) { return c.SendBigData(data, length, kFixedTimeoutMs); });
}

int RecBigDataX(void* buffer, uint32_t length, int timeoutMs) {
    return OnCurrent(0, [&](CComm& c) { return c.RecBigData(buffer, length, timeoutMs); });
}

int SendAckX_EXT(uint16_t value) {
    return OnCurrent(kFixedTimeoutMs,
                     [&](CComm& c) { return c.SendAckExt(value, kFixedTimeoutMs); });
}

int RecvAckX_EXT(uint32_t* value, int timeoutMs) {
    return OnCurrent(timeoutMs, [&](CComm& c) { return c.RecvAckExt(value, timeoutMs); });
}

int RecvAcknCheckX_EXT(int timeoutMs) {
    return OnCurrent(timeoutMs, [&](CComm& c) { return c.RecvAckCheckExt(timeoutMs); });
}

int SendDataX_EXT(void* data, uint32_t length) {
    return OnCurrent(OneFrame(length, kFixedTimeoutMs),
                     [&](CComm& c) { return c.SendDataExt(data, length, kFixedTimeoutMs); });
}

int RecvDataX_EXT(void* buffer, uint32_t length, int timeoutMs) {
    return OnCurrent(OneFrame(length, timeoutMs),
                     [&](CComm& c) { return c.RecvDataExt(buffer, length, timeoutMs); });
}

void ComWakeUpX() {
    ThreadGuard guard;
    if (!guard.Took()) return;
    auto& conn = guard.context.connection;
    if (conn && conn->CurrentTransport()) conn->CurrentTransport()->WakeUp();
}

double GetPercentX() {
    // Answers from inside a transfer's progress callback too, so the guard's outcome is ignored.
    ThreadGuard guard;
    const auto& conn = guard.context.connection;
    return conn ? conn->Progress() : 0.0;
}

int ChangeCompanyMark_EXT(uint32_t mark) {
    CompanyMark.store(mark, std::memory_order_relaxed);
    return 1;
}

void SetTranseiveCallback(TranseiveCallback callback) {
    CurrentTranseiveCallback.store(callback, std::memory_order_relaxed);
}

int GetLastErrorX() {
    return ThreadContext().lastError;
}

}  // namespace qz::api
