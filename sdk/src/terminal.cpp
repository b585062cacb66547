/*
 * Keeps the process-wide tables of terminals and of failed connect codes under one registry mutex,
 * with a caller's lock and a mode flag beside them. The mutex covers only the table access: a
 * reference from FindTerminal keeps its terminal alive after RemoveTerminal, but the terminal's
 * fields are not guarded by it.
 */
#include "terminal.h"

#include <atomic>
#include <functional>
#include <thread>

namespace sdk {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<uint32_t, TerminalRef> terminals;
    std::map<uint32_t, int32_t> failedConnects;
};

Registry& Id2Term() {
    // Built on first use, which the language makes safe between threads.
    static Registry registry;
    return registry;
}

std::atomic<bool> g_dotNet{false};

}  // namespace

TerminalRef FindTerminal(uint32_t machine) {
    Registry& r = Id2Term();
    std::lock_guard lock(r.mutex);
    const auto it = r.terminals.find(machine);
    return it == r.terminals.end() ? nullptr : it->second;
}

TerminalRef CreateTerminal(uint32_t machine) {
    Registry& r = Id2Term();
    std::lock_guard lock(r.mutex);
    // Test and insertion share one lock, so two threads cannot both register the same number.
    if (r.terminals.contains(machine)) return nullptr;
    auto t = std::make_shared<CTerminal>();
    // The hash is cut to 32 bits, so different threads could share a value.
    t->ownerThread =
        static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    r.terminals[machine] = t;
    r.failedConnects.erase(machine);
    return t;
}

void RemoveTerminal(uint32_t machine) {
    Registry& r = Id2Term();
    std::lock_guard lock(r.mutex);
    r.terminals.erase(machine);
}

void RememberFailedConnect(uint32_t machine, int32_t code) {
    Registry& r = Id2Term();
    std::lock_guard lock(r.mutex);
    r.failedConnects[machine] = code;
}

bool FailedConnectCode(uint32_t machine, int32_t* code) {
    Registry& r = Id2Term();
    std::lock_guard lock(r.mutex);
    const auto it = r.failedConnects.find(machine);
    if (it == r.failedConnects.end()) return false;
    *code = it->second;
    return true;
}

std::recursive_mutex& GlobalLock() {
    static std::recursive_mutex lock;
    return lock;
}

void SetDotNetMode() {
    g_dotNet = true;
}
bool DotNetMode() {
    return g_dotNet;
}

}  // namespace sdk
