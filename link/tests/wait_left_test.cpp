// Every wait of the link lasts at least what it promises.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "link_test_util.h"
#include "qzpccomm.h"
#include "testing/fake_terminal.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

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
                const linktest::UnusedPort port;
                const auto start = steady_clock::now();
                EXPECT_EQ(StartTcpX(0, port.port(), 77, 1, 0), 0);
                const auto took = steady_clock::now() - start;
                if (took < milliseconds(time) && port.ListenRefused())
                    ADD_FAILURE() << "port " << port.port()
                                  << " was taken by another listener: the listen was refused, "
                                     "not timed out";
                else
                    EXPECT_GE(took, milliseconds(time))
                        << duration<double, std::milli>(took).count() << " ms";
            }
        }
        ::unsetenv("QZ_LINK_LISTEN_TIMEOUT_MS");
    });
}

}  // namespace
