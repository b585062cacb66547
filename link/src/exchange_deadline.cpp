#include "exchange_deadline.h"

#include <algorithm>

#include "platform/steady_clock.h"

namespace qz {

namespace {
// 0: no deadline on this thread.
thread_local int64_t t_deadline = 0;
}  // namespace

ExchangeDeadline::ExchangeDeadline(int timeoutMs) {
    if (t_deadline != 0 || timeoutMs <= 0) return;
    t_deadline = platform::SteadyNowMs() + 2 * static_cast<int64_t>(timeoutMs);
    set_ = true;
}

ExchangeDeadline::~ExchangeDeadline() {
    if (set_) t_deadline = 0;
}

int64_t WaitBudgetMs(int64_t idleLeftMs) {
    int64_t left = std::min<int64_t>(idleLeftMs, kWaitSliceMs);
    if (t_deadline != 0) left = std::min(left, t_deadline - platform::SteadyNowMs());
    return left;
}

}  // namespace qz
