#include "platform/pump.h"

#include <atomic>
#include <mutex>

namespace {
// Hook and context are swapped together so a pump never pairs one with the other's context.
struct Installed {
    PlatformPumpHook hook;
    void* context;
    Installed* retired;  // the record this one replaced, kept for pumps still reading it
};
std::atomic<Installed*> g_installed{nullptr};
std::mutex g_retired_lock;
Installed* g_retired = nullptr;
std::atomic<int> g_cancel{0};
}  // namespace

extern "C" void PlatformSetPumpHook(PlatformPumpHook hook, void* context) {
    // The old record is kept alive and reachable: a pump on another thread may still be
    // reading it. Programs install a hook a few times at most, so the bytes do not matter.
    Installed* old = g_installed.exchange(hook ? new Installed{hook, context, nullptr} : nullptr);
    if (old) {
        const std::lock_guard<std::mutex> lock(g_retired_lock);
        old->retired = g_retired;
        g_retired = old;
    }
}

extern "C" void PlatformPump(void) {
    Installed* in = g_installed.load();
    if (in) in->hook(in->context);
}

extern "C" void PlatformSetCancel(int cancel) {
    g_cancel.store(cancel != 0 ? 1 : 0);
}

extern "C" int PlatformCancelled(void) {
    return g_cancel.load();
}
