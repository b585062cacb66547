// What is left of a deadline, as the sliced waits hand it to poll().
#include "platform/steady_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(MsLeft, RoundsWhatIsLeftUp) {
    struct Case {
        const char* what;
        steady_clock::duration left;
        int64_t ms;
    };
    const Case cases[] = {
        {"passed long ago", -5s, 0},
        {"just passed", -1ns, 0},
        {"reached", 0ns, 0},
        {"one nanosecond", 1ns, 1},
        {"a tenth", 100us, 1},
        {"0.9 ms", 900us, 1},
        {"0.999 ms", 999us, 1},
        {"1 ms", 1ms, 1},
        {"a hair over 1 ms", 1ms + 1ns, 2},
        {"1.5 ms", 1500us, 2},
        {"2.5 ms", 2500us, 3},
        {"7.5 ms", 7500us, 8},
        {"a slice", 20ms, 20},
        {"a slice and a quarter", 20ms + 250us, 21},
        {"300 ms", 300ms, 300},
        {"299.74 ms", 299740us, 300},
        {"ten seconds", 10s, 10000},
    };
    const steady_clock::time_point now = steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::MsLeft(now + c.left, now), c.ms);
    }
    // poll() takes an int: a month is as long as it can wait.
    EXPECT_EQ(platform::PollMsLeft(steady_clock::now() + hours(24 * 30)), INT_MAX);
    EXPECT_EQ(platform::PollMsLeft(steady_clock::now() - 1ms), 0);
}

}  // namespace
