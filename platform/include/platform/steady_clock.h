// The one monotonic clock in milliseconds that deadlines and pauses are measured on.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

inline int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
