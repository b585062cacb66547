// The SDK's terminals by machine number, their last errors and the two process-wide locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "cache.h"

namespace sdk {

enum SdkErrorCode : int32_t {
    kOk = 0,
    kSendFailed = 101,
    kReceiveFailed = 102,
    kBadArgument = 103,
    kInvalidValue = 104,
    kNotDone = 501,
    kNoMoreData = 502,
    kDuplicate = 503,
};

struct CTerminal {
    uint32_t ownerThread = 0;
    uint32_t machine = 0;
    int32_t lastError = 0;
    TerminalCaches caches;  // unguarded: callers bracket reads and walks with the global lock
};

using TerminalRef = std::shared_ptr<CTerminal>;

// Id2Term: each call runs under the registry lock. Terminals are shared references so that
// an operation running on one survives a disconnect on another thread.
TerminalRef FindTerminal(uint32_t machine);
// Null when the machine number is registered already.
TerminalRef CreateTerminal(uint32_t machine);
void RemoveTerminal(uint32_t machine);

// The reason of a connect that failed, kept after its entry is removed so that the caller can
// still read it; cleared by the next connect on that machine number.
void RememberFailedConnect(uint32_t machine, int32_t code);
bool FailedConnectCode(uint32_t machine, int32_t* code);

// The lock callers bracket sequences with; the library never takes it itself.
std::recursive_mutex& GlobalLock();

// The extra-indirection mode: buffers arrive as pointers to pointers.
void SetDotNetMode();
bool DotNetMode();

template <typename T>
T* Indirect(T* buffer) {
    return DotNetMode() && buffer ? *reinterpret_cast<T**>(buffer) : buffer;
}

}  // namespace sdk
