/*
 * Keeps one deadline per thread, which the outermost ExchangeDeadline sets and clears and
 * WaitBudgetMs applies to its budget, so a nested exchange cannot extend the time.
 */
#include "exchange_deadline.h"

#include <algorithm>

namespace qz {

namespace {
// The epoch: no deadline on this thread.
thread_local SteadyTime t_deadline{};
}  // namespace

ExchangeDeadline::ExchangeDeadline(int timeoutMs) {
    if (t_deadline != SteadyTime{} || timeoutMs <= 0) return;
    t_deadline = DeadlineAfter(2 * static_cast<int64_t>(timeoutMs));
    set_ = true;
}

ExchangeDeadline::~ExchangeDeadline() {
    if (set_) t_deadline = SteadyTime{};
}

int64_t WaitBudgetMs(SteadyTime idleEnd) {
    const SteadyTime now = std::chrono::steady_clock::now();
    // With 300 ms of idle time and 8 ms to the deadline, the slice cuts 300 to 20 and the deadline
    // then cuts that to 8.
    int64_t left = std::min<int64_t>(MsLeft(idleEnd, now), kWaitSliceMs);
    if (t_deadline != SteadyTime{}) left = std::min(left, MsLeft(t_deadline, now));
    return left;
}

}  // namespace qz
