#include "platform/pump.h"

#include <atomic>

namespace {
// Hook and context are swapped together so a pump never pairs one with the other's context.
struct Installed {
    PlatformPumpHook hook;
    void* context;
};
std::atomic<Installed*> g_installed{nullptr};
}  // namespace

extern "C" void PlatformSetPumpHook(PlatformPumpHook hook, void* context) {
    // The old record is kept alive: a pump on another thread may still be reading it.
    // Programs install a hook once or twice, so the few bytes do not matter.
    g_installed.store(hook ? new Installed{hook, context} : nullptr);
}

extern "C" void PlatformPump(void) {
    Installed* in = g_installed.load();
    if (in) in->hook(in->context);
}
