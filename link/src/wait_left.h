// What is left of a deadline, as every wait of the link counts it.
#pragma once

#include <chrono>
#include <cstdint>

namespace qz {

using SteadyTime = std::chrono::steady_clock::time_point;

inline SteadyTime DeadlineAfter(int64_t ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Whole milliseconds left at now, rounded up: a wait of that long never ends before the
// deadline, where a rest of 0.9 ms rounded down would end it early. 0 once it has passed.
constexpr int64_t MsLeft(SteadyTime deadline, SteadyTime now) {
    if (deadline <= now) return 0;
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
}

inline int64_t MsLeft(SteadyTime deadline) {
    return MsLeft(deadline, std::chrono::steady_clock::now());
}

}  // namespace qz
