/*
 * Holds one keeper with its context per thread and hands it a log read's records.
 */
#include "platform/log_keeper.h"

namespace {
struct Installed {
    PlatformLogKeeper keeper = nullptr;
    void* context = nullptr;
};
// Starts out null on every thread, so install the keeper on the thread that reads.
thread_local Installed t_installed;
}  // namespace

extern "C" void PlatformSetLogKeeper(PlatformLogKeeper keeper, void* context) {
    t_installed = {keeper, context};
}

extern "C" int PlatformHasLogKeeper(void) {
    return t_installed.keeper ? 1 : 0;
}

extern "C" int PlatformKeepLog(int access, const int32_t* values, uint32_t count) {
    const Installed in = t_installed;
    return in.keeper ? in.keeper(in.context, access, values, count) : 1;
}
