// The one monotonic clock that deadlines and pauses are measured on.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>

namespace platform {

inline int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What is left of a deadline in whole milliseconds, rounded up: a wait of that many
// milliseconds reaches the deadline, and 0 means it has passed. Rounded down, the 0.9 ms left
// at the end of a sliced wait would read as 0 and end the wait early.
constexpr int64_t MsLeft(
    std::chrono::steady_clock::time_point deadline,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    if (deadline <= now) return 0;
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
}

// The same as poll() takes it: at most INT_MAX.
inline int PollMsLeft(std::chrono::steady_clock::time_point deadline) {
    const int64_t ms = MsLeft(deadline);
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace platform
