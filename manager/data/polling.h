// The one switch of polling: 1 lets polling passes start and go on, 0 stops them.
#pragma once

#include <cstdint>

namespace shell {

int16_t& PollingEnabled();

}  // namespace shell
