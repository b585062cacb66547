#include "data/polling.h"

namespace shell {

int16_t& PollingEnabled() {
    static int16_t enabled = 0;
    return enabled;
}

}  // namespace shell
