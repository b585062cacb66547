// The steps every terminal operation is made of: argument checks, the link calls that turn
// failures into error codes, and the single-result command.
#pragma once

#include <cstdint>

#include "commands.h"
#include "terminal.h"

namespace sdk {

inline bool MachineValid(uint32_t machine) {
    return machine >= 1 && machine <= 999;
}
inline bool UserIdValid(uint32_t id) {
    return id < 100000000;
}
inline bool PrivilegeValid(uint32_t p) {
    return p < 2;
}

// Sets 0 when the checks passed, 103 when not; returns the verdict.
bool Verdict(CTerminal& t, bool passed);

// The calling thread's link selection names this terminal; no exchange follows.
void Select(uint32_t machine);

// The start of an exchange: last error 501 and the link selection of this terminal.
void Begin(CTerminal& t, uint32_t machine);

// Link calls; each sets the terminal's last error when it fails.
bool SendCommand(CTerminal& t, DeviceCommand code, uint16_t p16, uint32_t p32);
bool ReceiveResult(CTerminal& t, uint16_t* result, uint32_t* outData);
bool SendData(CTerminal& t, const void* data, uint32_t length);
bool ReceiveData(CTerminal& t, void* buffer, uint32_t length);
bool BulkSend(CTerminal& t, const void* data, uint32_t length);
bool BulkReceive(CTerminal& t, void* buffer, uint32_t length);

// The photo that answers a request: its announced 4-byte length, then the photo into the
// caller's buffer of capacity bytes; its length in *length. A photo larger than the buffer is
// still read off the link, when it is not absurdly large, so that the next exchange starts
// clean; it fails then as a receive.
bool ReceivePhoto(CTerminal& t, uint8_t* buffer, uint64_t capacity, uint32_t* length);

// A result phase whose Result word must not be 0 (501 stays when it is).
bool Accepted(CTerminal& t, uint32_t* outData = nullptr);

// Ends an operation well.
inline int Done(CTerminal& t) {
    t.lastError = kOk;
    return 1;
}

// The single-result command: begin, command, result, Result not 0.
int SimpleCommand(CTerminal& t, uint32_t machine, DeviceCommand code, uint16_t p16 = 0,
                  uint32_t p32 = 0);

}  // namespace sdk
