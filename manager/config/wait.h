// Waits that keep the window responsive: pending events run while the wait lasts, and the
// elapsed time is measured on a 32-bit millisecond tick that wraps.
#pragma once

#include <cstdint>

class TickClock {
  public:
    virtual ~TickClock() = default;
    virtual uint32_t Now() = 0;  // milliseconds, wrapping at 2^32
};

// The process's monotonic clock as a wrapping millisecond tick.
TickClock& SystemTicks();

// Milliseconds from start to now, across a wrap of the counter.
inline uint32_t TicksElapsed(uint32_t start, uint32_t now) {
    return now - start;
}

// Runs pending events until `ms` have passed on the clock and on the steady clock (once at
// least; at once for 0 or less), so that no part of `ms` is cut off by a tick that turns just
// after the start. Sleeps in an event loop between events; never spins.
void WaitTicks(int32_t ms, TickClock& clock = SystemTicks());

namespace Mod_GeneralFun {

void fnc_Delay(int32_t ms);
// The same wait, under the name the polling pass and the granted-history writer use.
void fnc_DelayPoll(int32_t ms);

}  // namespace Mod_GeneralFun
