// A terminal that answers slowly: a peer in front of the fake terminal hands its answers to
// the PC one byte at a time. Each exchange has a whole deadline (twice the link's 5 s idle
// time-out), so a trickle below the idle time-out cannot hold a call; a close request cuts
// a waiting call at once. A call on a window's thread lets the window's events run (through
// the pump hook) all through its waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "sdk_test_util.h"
#include "testing/pump_moments.h"
#include "testing/trickle_proxy.h"

namespace {

using namespace std::chrono;
using sdktest::Station;
using sdktest::Text;

constexpr uint32_t kMachine = 3;
// The link's idle time-out for the SDK's calls; the whole deadline is twice it.
constexpr auto kIdle = seconds(5);
// The longest a wait on a terminal may keep a window's events from running.
constexpr auto kPumpGap = milliseconds(100);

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

TEST_F(SlowTerminal, WaitsOnASilentOrTricklingTerminalRunTheWindowsEvents) {
    // Takes connections (the kernel does, for the listen queue) and never answers.
    const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(0x7F00003F);  // 127.0.0.63
    socklen_t at_size = sizeof at;
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(mute, 4), 0);
    ASSERT_EQ(::getsockname(mute, reinterpret_cast<sockaddr*>(&at), &at_size), 0);
    const std::u16string a = u"127.0.0.63";
    Text address(a);
    Station silent(kMachine + 1, "127.0.0.64");
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> call;
    } cases[] = {
        {"a terminal that never answers the login", [] {},
         [&] {
             EXPECT_EQ(_ConnectTcpip(kMachine + 2, address.get(), ntohs(at.sin_port), 1234), 0);
         }},
        {"an answer held past the idle time-out",
         [&] {
             ASSERT_EQ(silent.Connect(), 1);
             silent.terminal.InjectFault({fake::Fault::Delay, 7000});
         },
         [&] {
             int32_t y, mo, d, h, mi, s, w;
             _GetDeviceTime(silent.machine, &y, &mo, &d, &h, &mi, &s, &w);
         }},
        {"an answer trickled one byte every 4 s", [&] { proxy.Trickle(4000); },
         [&] {
             int32_t ok = 1;
             ReadClock(ok);
             EXPECT_EQ(ok, 0);
         }},
    };
    fake::PumpMoments pumps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const auto start = steady_clock::now();
        const fake::PumpMoments::Gaps gaps = pumps.Measure(c.call, kPumpGap);
        EXPECT_TRUE(gaps.Kept(kPumpGap))
            << gaps.over << " of " << gaps.count << " gaps over " << kPumpGap.count()
            << " ms, longest " << gaps.longest.count() << " ms";
        EXPECT_GE(steady_clock::now() - start, kIdle);  // the waits were not cut short
    }
    _Disconnect(silent.machine);
    _Disconnect(kMachine + 2);
    ::close(mute);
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
