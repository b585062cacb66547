// The whole deadline of one exchange on the calling thread. The idle time-out alone lets a
// peer that sends a byte now and then hold an exchange for minutes; a deadline of twice the
// time-out cuts it off. Transfers of many frames set none: their progress is their limit.
#pragma once

#include <cstdint>

#include "wait_left.h"

namespace qz {

// The longest a transport waits at once before it reports progress again, so that the host
// can run its window events and cancel the transfer.
constexpr int kWaitSliceMs = 20;

// Sets the thread's deadline to twice timeoutMs for its scope, unless an outer exchange has
// set one already (a reopen inside a command keeps the command's deadline).
class ExchangeDeadline {
  public:
    explicit ExchangeDeadline(int timeoutMs);
    ~ExchangeDeadline();
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

  private:
    bool set_ = false;
};

// How long a transport may wait for its next bytes: what is left of the idle time (it ends at
// idleEnd), capped by the thread's deadline and by one slice. Zero: give up.
int64_t WaitBudgetMs(SteadyTime idleEnd);

}  // namespace qz
