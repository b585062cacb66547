// Every wait of the link lasts at least what it promises: what is left of a deadline is
// rounded up to whole milliseconds, never down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "link_test_util.h"
#include "qzpccomm.h"
#include "testing/fake_terminal.h"
#include "wait_left.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(MsLeft, RoundsWhatIsLeftUp) {
    struct Case {
        const char* name;
        nanoseconds left;
        int64_t ms;
    };
    const Case cases[] = {
        {"passed long ago", -5ms, 0},
        {"passed just now", -1ns, 0},
        {"due now", 0ns, 0},
        {"a nanosecond", 1ns, 1},
        {"a tenth", 100us, 1},
        {"nine tenths", 900us, 1},
        {"one whole", 1ms, 1},
        {"just past one", 1ms + 1ns, 2},
        {"one and a half", 1500us, 2},
        {"a slice", 20ms, 20},
        {"a slice and a quarter", 20ms + 250us, 21},
        {"almost 300", 299740us, 300},
        {"ten seconds", 10s, 10000},
    };
    const steady_clock::time_point now = steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qz::MsLeft(now + c.left, now), c.ms);
    }
}

// A read from a silent terminal ends on its idle time-out and not a moment before, however
// much of a millisecond is left when the link last looks.
TEST(LinkWaits, AReadFromASilentTerminalLastsItsWholeTimeOut) {
    fake::FakeTerminal terminal{fake::Options{1, 77}};
    const uint16_t port = terminal.Listen("127.0.0.1");
    ASSERT_NE(port, 0);
    const int timeouts[] = {1, 2, 3, 5, 7, 20, 21, 45};
    constexpr int kRounds = 8;
    linktest::OnNewThread([&] {
        SetMachineIDX(1);
        ASSERT_EQ(StartTcpX(linktest::kLocal1, port, 77, 1, 0), 1);
        for (const int timeout : timeouts) {
            SCOPED_TRACE(std::to_string(timeout) + " ms");
            for (int round = 0; round < kRounds; ++round) {
                uint16_t result = 0;
                uint32_t value = 0;
                const auto start = steady_clock::now();
                EXPECT_EQ(RecExeResultX(&result, &value, timeout), 0);
                const auto took = steady_clock::now() - start;
                EXPECT_GE(took, milliseconds(timeout))
                    << duration<double, std::milli>(took).count() << " ms";
            }
        }
        EndX();
    });
}

// A listening link waits for its terminal the whole listen time.
TEST(LinkWaits, AListenWithoutATerminalLastsItsWholeTime) {
    const int times[] = {1, 2, 3, 5, 7, 21};
    constexpr int kRounds = 8;
    linktest::OnNewThread([&] {
        for (const int time : times) {
            SCOPED_TRACE(std::to_string(time) + " ms");
            ::setenv("QZ_LINK_LISTEN_TIMEOUT_MS", std::to_string(time).c_str(), 1);
            for (int round = 0; round < kRounds; ++round) {
                SetMachineIDX(1);
                const auto start = steady_clock::now();
                EXPECT_EQ(StartTcpX(0, linktest::UnusedPort(), 77, 1, 0), 0);
                const auto took = steady_clock::now() - start;
                EXPECT_GE(took, milliseconds(time))
                    << duration<double, std::milli>(took).count() << " ms";
            }
        }
        ::unsetenv("QZ_LINK_LISTEN_TIMEOUT_MS");
    });
}

}  // namespace
