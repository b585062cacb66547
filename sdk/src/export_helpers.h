// What the exported functions share: the terminal lookup and text conversions.
#pragma once

#include <cstdint>
#include <string>

#include "exchange.h"
#include "platform/bstr.h"
#include "terminal.h"

#define SDK_EXPORT __attribute__((visibility("default")))

namespace sdk::exports {

// The reference stays in this frame until op has returned. The result of op passes through
// unchanged, so 0 can mean no such terminal or a failed operation.
template <typename Op>
int32_t OnTerminal(uint32_t machine, Op op) {
    const TerminalRef t = FindTerminal(machine);
    return t ? op(*t) : 0;
}

// Uses the stored length, so embedded zero units survive. Null and empty both give an empty text;
// callers that must tell them apart test the pointer themselves.
inline std::u16string FromBstr(BSTR s) {
    return s ? std::u16string(s, PortoraStringLength(s)) : u"";
}

inline BSTR ToBstr(const std::u16string& s) {
    return PortoraAllocString(s.data(), static_cast<uint32_t>(s.size()));
}

inline uint8_t* Bytes(void* p) {
    return static_cast<uint8_t*>(p);
}

template <typename Connect>
int32_t ConnectExport(uint32_t machine, Connect connect) {
    const TerminalRef t = CreateTerminal(machine);
    if (!t) return 0;
    const int ok = connect(*t);
    if (!ok) {
        // The error lives in the entry, so it has to be saved before the entry is removed;
        // _GetLastError reads it from there afterwards.
        RememberFailedConnect(machine, t->lastError);
        RemoveTerminal(machine);
    }
    return ok;
}

// An export that is one single-result command.
inline int32_t SimpleExport(uint32_t machine, DeviceCommand code) {
    return OnTerminal(machine, [&](CTerminal& t) { return SimpleCommand(t, machine, code); });
}

inline void Out(int32_t* p, int32_t v) {
    if (p) *p = v;
}

}  // namespace sdk::exports
