// Deadlines as every wait of the link counts them.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/steady_clock.h"

namespace qz {

using SteadyTime = std::chrono::steady_clock::time_point;

inline SteadyTime DeadlineAfter(int64_t ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

using platform::MsLeft;

}  // namespace qz
