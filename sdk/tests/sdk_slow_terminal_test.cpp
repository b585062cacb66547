// A terminal that answers slowly: a peer in front of the fake terminal hands its answers to
// the PC one byte at a time. Each exchange has a whole deadline (twice the link's 5 s idle
// time-out), so a trickle below the idle time-out cannot hold a call; a close request cuts
// a waiting call at once.
#include <chrono>
#include <future>

#include "platform/pump.h"
#include "sdk_test_util.h"
#include "testing/trickle_proxy.h"

namespace {

using namespace std::chrono;
using sdktest::Station;
using sdktest::Text;

constexpr uint32_t kMachine = 3;
// The link's idle time-out for the SDK's calls; the whole deadline is twice it.
constexpr auto kIdle = seconds(5);

struct SlowTerminal : ::testing::Test {
    SlowTerminal()
        : station(kMachine, "127.0.0.61"), proxy("127.0.0.62", 0, "127.0.0.61", station.port) {}
    void SetUp() override {
        const std::u16string a = u"127.0.0.62";
        Text text(a);
        ASSERT_EQ(_ConnectTcpip(kMachine, text.get(), proxy.Port(), 1234), 1);
    }
    void TearDown() override {
        PlatformSetCancel(0);
        _Disconnect(kMachine);
    }
    // Reads the clock; the time the call took.
    milliseconds ReadClock(int32_t& ok) {
        int32_t y, mo, d, h, mi, s, w;
        const auto start = steady_clock::now();
        ok = _GetDeviceTime(kMachine, &y, &mo, &d, &h, &mi, &s, &w);
        return duration_cast<milliseconds>(steady_clock::now() - start);
    }

    Station station;
    fake::TrickleProxy proxy;
};

TEST_F(SlowTerminal, ATrickleBelowTheIdleTimeOutIsCutAtTheWholeDeadline) {
    // One byte every 4 s: no wait reaches the idle time-out, the answer would take minutes.
    proxy.Trickle(4000);
    int32_t ok = 1;
    const milliseconds took = ReadClock(ok);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(sdktest::LastError(kMachine), 0);
    EXPECT_GE(took, kIdle);  // not cut before the idle time-out could have been
    EXPECT_LT(took, 2 * kIdle + seconds(3));
    EXPECT_GE(proxy.Trickled(), 1);

    // The terminal answers at its pace again: the link connects anew and the call succeeds.
    proxy.Trickle(0);
    EXPECT_LT(ReadClock(ok), seconds(3));
    EXPECT_EQ(ok, 1);
}

TEST_F(SlowTerminal, ASlowAnswerWithinTheDeadlineStillArrives) {
    proxy.Trickle(60);  // every frame of the call arrives within a few seconds
    int32_t ok = 0;
    const milliseconds took = ReadClock(ok);
    EXPECT_EQ(ok, 1);
    EXPECT_GT(proxy.Trickled(), 10);
    EXPECT_LT(took, 2 * kIdle);
}

TEST_F(SlowTerminal, ACancelEndsAWaitingCallOnAnyThread) {
    proxy.Trickle(4000);
    auto call = std::async(std::launch::async, [this] {
        int32_t ok = 1;
        const milliseconds took = ReadClock(ok);
        return std::make_pair(ok, took);
    });
    std::this_thread::sleep_for(milliseconds(500));
    const auto cancelled = steady_clock::now();
    PlatformSetCancel(1);
    ASSERT_EQ(call.wait_for(seconds(3)), std::future_status::ready);
    const auto [ok, took] = call.get();
    EXPECT_EQ(ok, 0);
    EXPECT_LT(steady_clock::now() - cancelled, milliseconds(1000));
    EXPECT_LT(took, seconds(2));
}

}  // namespace
