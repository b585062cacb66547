/*
 * Holds the process-wide connection map and each thread's own link state. ThreadGuard marks the
 * thread as being inside a call; ResolveCurrent then finds its connection under the registry lock
 * and keeps it in the context, so later calls skip the map. The mutex is recursive, so code that
 * already holds it can call the functions here.
 */
#include "registry.h"

#include <new>

namespace qz {

LinkThreadContext& ThreadContext() {
    thread_local LinkThreadContext context;
    return context;
}

// took_ reads context, which works because context is declared first in the class and so is bound
// first.
ThreadGuard::ThreadGuard() : context(ThreadContext()), took_(context.busy == 0) {
    if (took_) context.busy = 1;
}

ThreadGuard::~ThreadGuard() {
    // A nested guard that was refused must leave the outer call's mark in place.
    if (took_) context.busy = 0;
}

std::recursive_mutex& RegistryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

CommMap& Id2Comm() {
    static CommMap map;
    return map;
}

// conn must not refer to an entry of the map itself, since the erase would destroy it during the
// scan. Threads that already hold the connection keep it alive.
void UnregisterAll(const std::shared_ptr<CComm>& conn) {
    std::lock_guard lock(RegistryMutex());
    std::erase_if(Id2Comm(), [&](const auto& entry) { return entry.second == conn; });
}

std::shared_ptr<CComm> ResolveCurrent(LinkThreadContext& t) {
    std::lock_guard lock(RegistryMutex());
    if (!t.connection) {
        const auto it = Id2Comm().find(t.machineId);
        if (it == Id2Comm().end()) return nullptr;
        t.connection = it->second;
    }
    // Terminals on one serial line share the connection: each thread's frames carry its own id.
    const Transport* transport = t.connection->CurrentTransport();
    if (transport && transport->SharedLine() && t.machineId != 0)
        t.connection->SetMachineId(t.machineId);
    return t.connection;
}

std::shared_ptr<CComm> MakeComm(uint16_t machineId, uint32_t password) {
    try {
        return std::make_shared<CComm>(machineId, password);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace qz
