#include "data/polling.h"

#include "config/program_values.h"
#include "platform/pump.h"

namespace switches {

int16_t& PollingEnabled() {
    static int16_t enabled = 0;
    return enabled;
}

bool& CloseRequested() {
    static bool requested = false;
    return requested;
}

int& RunsInProgress() {
    static int runs = 0;
    return runs;
}

namespace {
// With the platform's cancel mark, which a closing program leaves set.
const program_values::OnReset kSwitchesReset([] {
    PollingEnabled() = 0;
    CloseRequested() = false;
    RunsInProgress() = 0;
    PlatformSetCancel(0);
});
}  // namespace

}  // namespace switches
