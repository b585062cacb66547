/*
 * Turns the link library's calls into steps that report through the terminal's lastError. An
 * operation starts with Begin, which stores kNotDone and selects the machine, because the link
 * calls themselves carry no machine number. Then follow a command, data phases where needed and a
 * result phase. A failed link call overwrites lastError, while a refusal by the terminal leaves
 * kNotDone in place.
 */
#include "exchange.h"

#include <algorithm>
#include <vector>

#include "platform/byte_order.h"
#include "trv9qcom.h"

namespace sdk {

bool Verdict(CTerminal& t, bool passed) {
    t.lastError = passed ? kOk : kBadArgument;
    return passed;
}

void Select(uint32_t machine) {
    SetMachineIDX(machine);
}

void Begin(CTerminal& t, uint32_t machine) {
    t.lastError = kNotDone;
    Select(machine);
}

// The link's own reason is preferred. If it reports 0, kSendFailed is stored, so a failed send
// cannot leave lastError looking like success.
bool SendCommand(CTerminal& t, DeviceCommand code, uint16_t p16, uint32_t p32) {
    if (SendCommandX(Code(code), p16, p32) == 1) return true;
    const int reason = GetLastErrorX();
    t.lastError = reason != 0 ? reason : kSendFailed;
    return false;
}

bool ReceiveResult(CTerminal& t, uint16_t* result, uint32_t* outData) {
    if (RecExeResultX(result, outData) == 1) return true;
    t.lastError = kReceiveFailed;
    return false;
}

bool SendData(CTerminal& t, const void* data, uint32_t length) {
    if (SendDataX(data, length) == 1) return true;
    t.lastError = kSendFailed;
    return false;
}

bool ReceiveData(CTerminal& t, void* buffer, uint32_t length) {
    if (RecDataX(buffer, length) == 1) return true;
    t.lastError = kReceiveFailed;
    return false;
}

bool BulkSend(CTerminal& t, const void* data, uint32_t length) {
    if (SendBigDataX(data, length) == 1) return true;
    t.lastError = kSendFailed;
    return false;
}

bool BulkReceive(CTerminal& t, void* buffer, uint32_t length) {
    if (RecBigDataX(buffer, length) == 1) return true;
    t.lastError = kReceiveFailed;
    return false;
}

namespace {

void DiscardPhoto(CTerminal& t, uint64_t size) {
    constexpr uint64_t kMaxDiscard = 16u << 20;
    // Above 16 MiB (16,777,216 bytes) nothing is drained, so a nonsensical length cannot hold the
    // caller in a long read.
    if (size > kMaxDiscard) return;
    // Pieces of whole data frames keep the chunking of one large receive.
    std::vector<uint8_t> scratch(1020 * 64);
    // A piece is at most 1020 * 64 = 65,280 bytes: a photo of 150,000 bytes is read as 65,280,
    // 65,280 and 19,440.
    while (size > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, scratch.size()));
        if (!BulkReceive(t, scratch.data(), n)) return;
        size -= n;
    }
}

}  // namespace

bool ReceivePhoto(CTerminal& t, uint8_t* buffer, uint64_t capacity, uint32_t* length) {
    uint8_t announced[4];
    if (!ReceiveData(t, announced, sizeof announced)) return false;
    *length = platform::GetLe32(announced);
    // The length is already stored here, so a caller whose buffer was too small still learns the
    // announced size.
    if (*length > capacity) {
        DiscardPhoto(t, *length);
        t.lastError = kReceiveFailed;
        return false;
    }
    // A photo of length 0 succeeds without a bulk phase.
    return *length == 0 || BulkReceive(t, buffer, *length);
}

bool Accepted(CTerminal& t, uint32_t* outData) {
    uint16_t result = 0;
    uint32_t value = 0;
    if (!ReceiveResult(t, &result, &value)) return false;
    // The value is handed out before the result is judged, so it is also set when the terminal
    // refuses.
    if (outData) *outData = value;
    return result != 0;
}

int SimpleCommand(CTerminal& t, uint32_t machine, DeviceCommand code, uint16_t p16, uint32_t p32) {
    Begin(t, machine);
    if (!SendCommand(t, code, p16, p32) || !Accepted(t)) return 0;
    return Done(t);
}

}  // namespace sdk
