// What is left of a deadline, as the sliced waits hand it to poll().
#include "platform/steady_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

TEST(MsLeft, RoundsWhatIsLeftUp) {
    struct Case {
        const char* what;
        steady_clock::duration left;
        int64_t ms;
    };
    const Case cases[] = {
        {"passed long ago", -seconds(5), 0},
        {"just passed", -nanoseconds(1), 0},
        {"reached", nanoseconds(0), 0},
        {"one nanosecond", nanoseconds(1), 1},
        {"0.9 ms", microseconds(900), 1},
        {"1 ms", milliseconds(1), 1},
        {"a hair over 1 ms", milliseconds(1) + nanoseconds(1), 2},
        {"7.5 ms", microseconds(7500), 8},
        {"300 ms", milliseconds(300), 300},
        {"299.74 ms", microseconds(299740), 300},
    };
    const steady_clock::time_point now = steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::MsLeft(now + c.left, now), c.ms);
    }
}

}  // namespace
