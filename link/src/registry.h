// Process-wide registry of connections (Id2Comm) and each thread's own selection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "comm_base.h"

namespace qz {

// Reasons a thread's last connect or command failed, as GetLastErrorX hands them out.
enum LinkErrorCode : int {
    kLinkOk = 0,
    kLinkComOpen = 1,
    kLinkComSettings = 2,
    kLinkSocket = 3,
    kLinkSocketOption = 4,
    kLinkConnect = 5,
    kLinkReconnect = 6,
    kLinkLogin = 7,
    kLinkNoMemory = 8,
};

struct LinkThreadContext {
    int busy = 0;
    uint16_t machineId = 0;
    uint32_t lastKey = 0;  // the full key of the thread's last selection
    std::shared_ptr<CComm> connection;
    int lastError = kLinkOk;
};

// Made zero-filled on the thread's first link call; released with the thread.
LinkThreadContext& ThreadContext();

// Refuses a link call from a thread that is already inside one (a progress callback that
// pumps window messages can re-enter).
class ThreadGuard {
  public:
    ThreadGuard();
    ~ThreadGuard();
    ThreadGuard(const ThreadGuard&) = delete;
    ThreadGuard& operator=(const ThreadGuard&) = delete;
    bool Took() const { return took_; }
    LinkThreadContext& context;

  private:
    bool took_;
};

using CommMap = std::map<uint32_t, std::shared_ptr<CComm>>;

// The registry and the lock that guards it, every selection and the machine id of a shared
// serial connection.
std::recursive_mutex& RegistryMutex();
CommMap& Id2Comm();

// Removes every key under which conn stands.
void UnregisterAll(const std::shared_ptr<CComm>& conn);

// The thread's current connection, looked up by its machine id when it holds none; null when
// there is none. Stamps the thread's machine id into a shared serial connection.
std::shared_ptr<CComm> ResolveCurrent(LinkThreadContext& t);

// A new connection object, or null when none can be made.
std::shared_ptr<CComm> MakeComm(uint16_t machineId, uint32_t password);

}  // namespace qz
