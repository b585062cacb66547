#include "data/polling.h"

namespace shell {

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

}  // namespace shell
