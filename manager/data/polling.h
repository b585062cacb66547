// The program's run switches: polling on or off, and whether a close has been asked for.
#pragma once

#include <cstdint>

namespace shell {

// 1 lets polling passes start and go on, 0 stops them.
int16_t& PollingEnabled();

// Set by the first close request; long loops (connecting every controller) end early on it.
bool& CloseRequested();

}  // namespace shell
