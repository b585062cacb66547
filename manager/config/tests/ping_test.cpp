// fnc_Ping over a counting fake echo layer, and once over loopback for real.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTimer>

#include <netinet/in.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/window_thread.h"

namespace {

using namespace Mod_PingTest;

// Answers each request from a script; an address that does not answer times out.
class ScriptedEchoer : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) override {
        addresses.push_back(address);
        payloads.emplace_back(payload);
        timeouts.push_back(timeout_ms);
        const size_t n = addresses.size() - 1;
        return n < script.size() ? script[n] : platform::kEchoTimedOut;
    }
    std::vector<int32_t> script;
    std::vector<uint32_t> addresses;
    std::vector<std::string> payloads;
    std::vector<int> timeouts;
};

class Ping : public ::testing::Test {
  protected:
    void SetUp() override { previous = SetIcmpEchoer(&fake); }
    void TearDown() override { SetIcmpEchoer(previous); }
    ScriptedEchoer fake;
    platform::IcmpEchoer* previous = nullptr;
};

TEST_F(Ping, AnswerOnTheSecondTry) {
    fake.script = {platform::kEchoTimedOut, 0};
    EXPECT_EQ(fnc_Ping("192.168.1.20", 3), 0);
    ASSERT_EQ(fake.addresses.size(), 2u);
    EXPECT_EQ(fake.addresses[0], 0xC0A80114u);
    EXPECT_EQ(fake.payloads[0], "12345678901234567890");
    EXPECT_EQ(fake.timeouts[0], 300);
}

TEST_F(Ping, NoAnswerGivesUpAfterItsTries) {
    EXPECT_EQ(fnc_Ping("10.0.0.9", 3), platform::kEchoTimedOut);
    EXPECT_EQ(fake.addresses.size(), 3u);
}

TEST_F(Ping, LastStatusIsReturned) {
    fake.script = {platform::kEchoTimedOut, platform::kEchoDestHostUnreachable};
    EXPECT_EQ(fnc_Ping("10.0.0.9", 2), platform::kEchoDestHostUnreachable);
}

TEST_F(Ping, AtLeastOneTry) {
    EXPECT_EQ(fnc_Ping("10.0.0.9", 0), platform::kEchoTimedOut);
    EXPECT_EQ(fake.addresses.size(), 1u);
    fnc_Ping("10.0.0.9", -4);
    EXPECT_EQ(fake.addresses.size(), 2u);
}

TEST_F(Ping, NotDottedDecimalIPv4SendsNothing) {
    for (const char* text :
         {"192.168.1.256", "192.168.1", "1.2.3.4.5", "host.example", "", " 1.2.3.4", "1.2.3.4 ",
          "01.2.3.4", "::1", "255.255.255.255", "1.2.3.-4"}) {
        EXPECT_EQ(fnc_Ping(text, 3), -1) << text;
    }
    EXPECT_TRUE(fake.addresses.empty());
}

// An echo that waits for its answer: on the window's thread the window's events run meanwhile
// (a timer, here, that the echo waits for), and the echo itself runs on another thread.
TEST(PingOnTheWindowThread, WindowEventsRunWhileTheEchoWaits) {
    class WaitingEchoer : public platform::IcmpEchoer {
      public:
        int32_t Echo(uint32_t, std::string_view, int) override {
            on_window = IsWindowThread();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!ticked && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return ticked ? platform::kEchoSuccess : platform::kEchoTimedOut;
        }
        std::atomic<bool> ticked{false};
        std::atomic<bool> on_window{true};
    } echoer;
    platform::IcmpEchoer* previous = SetIcmpEchoer(&echoer);
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, [&echoer] { echoer.ticked = true; });
    tick.start(20);
    EXPECT_EQ(fnc_Ping("10.0.0.9", 1), platform::kEchoSuccess);
    EXPECT_FALSE(echoer.on_window);
    SetIcmpEchoer(previous);
}

// The window's pings wait on one thread that outlives them, so that its ICMP socket is kept
// from ping to ping (the echo layer keeps one per thread); a ping that a window event starts
// during another does not wait for that one's thread.
TEST(PingOnTheWindowThread, PingsShareOneThreadAndANestedPingRunsBeside) {
    class CountingEchoer : public platform::IcmpEchoer {
      public:
        int32_t Echo(uint32_t address, std::string_view, int) override {
            thread_local int echoes_on_this_thread = 0;
            ++echoes_on_this_thread;
            if (address == 0x0A000009u) {  // the outer ping: answered once the nested one is
                outer_count = echoes_on_this_thread;
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!nested_done && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return nested_done ? platform::kEchoSuccess : platform::kEchoTimedOut;
            }
            last_count = echoes_on_this_thread;
            return platform::kEchoSuccess;
        }
        std::atomic<int> last_count{0};
        std::atomic<int> outer_count{0};
        std::atomic<bool> nested_done{false};
    } echoer;
    platform::IcmpEchoer* previous = SetIcmpEchoer(&echoer);
    for (int ping = 1; ping <= 3; ++ping) {
        EXPECT_EQ(fnc_Ping("127.0.0.9", 1), platform::kEchoSuccess);
        EXPECT_GE(echoer.last_count, ping) << "ping " << ping << " ran on a thread of its own";
    }
    QTimer nested;
    nested.setSingleShot(true);
    QObject::connect(&nested, &QTimer::timeout, [&echoer] {
        EXPECT_EQ(fnc_Ping("127.0.0.10", 1), platform::kEchoSuccess);
        echoer.nested_done = true;
    });
    nested.start(10);
    EXPECT_EQ(fnc_Ping("10.0.0.9", 1), platform::kEchoSuccess);
    EXPECT_GE(echoer.outer_count, 4);
    SetIcmpEchoer(previous);
}

// The echo split as the socket layer splits it: Begin on the window's thread answers at once or
// leaves the rest, whose Wait waits for a window timer; a ping that a window event starts while
// a rest is awaited must leave the window's socket alone and make its whole echo elsewhere.
TEST(PingOnTheWindowThread, AQuickAnswerStaysOnTheWindowThreadAndASlowOneIsAwaitedBeside) {
    class SplitEchoer : public platform::IcmpEchoer {
      public:
        int32_t Echo(uint32_t, std::string_view, int) override {
            ++echoes;
            echo_on_window = IsWindowThread();
            return platform::kEchoSuccess;
        }
        platform::EchoBegun Begin(uint32_t, std::string_view, int timeout_ms,
                                  int quick_ms) override {
            ++begun;
            begin_on_window = IsWindowThread();
            timeout = timeout_ms;
            quick = quick_ms;
            if (!slow) return {platform::kEchoDestHostUnreachable, nullptr};
            class Rest : public platform::EchoInFlight {
              public:
                explicit Rest(SplitEchoer& e) : e_(e) {}
                int32_t Wait() override {
                    e_.rest_on_window = IsWindowThread();
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (!e_.ticked && std::chrono::steady_clock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return e_.ticked ? platform::kEchoSuccess : platform::kEchoTimedOut;
                }

              private:
                SplitEchoer& e_;
            };
            return {platform::kEchoTimedOut, std::make_unique<Rest>(*this)};
        }
        bool slow = false;
        int begun = 0, echoes = 0, timeout = 0, quick = 0;
        bool begin_on_window = false;
        std::atomic<bool> echo_on_window{true}, rest_on_window{true}, ticked{false};
    } echoer;
    platform::IcmpEchoer* previous = SetIcmpEchoer(&echoer);

    EXPECT_EQ(fnc_PingOnce("10.0.0.9", "x"), platform::kEchoDestHostUnreachable);
    EXPECT_EQ(echoer.begun, 1);
    EXPECT_TRUE(echoer.begin_on_window);
    EXPECT_EQ(echoer.echoes, 0);
    EXPECT_EQ(echoer.timeout, 300);
    EXPECT_EQ(echoer.quick, 2);

    echoer.slow = true;
    QTimer nested;
    nested.setSingleShot(true);
    QObject::connect(&nested, &QTimer::timeout, [&echoer] {
        EXPECT_EQ(fnc_PingOnce("10.0.0.10", "x"), platform::kEchoSuccess);
        echoer.ticked = true;
    });
    nested.start(10);
    EXPECT_EQ(fnc_PingOnce("10.0.0.9", "x"), platform::kEchoSuccess);
    EXPECT_EQ(echoer.begun, 2) << "the nested ping began on the window's socket";
    EXPECT_EQ(echoer.echoes, 1);
    EXPECT_FALSE(echoer.echo_on_window);
    EXPECT_FALSE(echoer.rest_on_window);
    SetIcmpEchoer(previous);
}

bool IcmpAvailable() {
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

// A screen that pings controller after controller keeps its window alive, whether the answers
// come while the window's thread looks (the real socket on loopback) or on the echo's thread.
TEST_F(Ping, WindowEventsRunThroughAStreamOfPings) {
    const bool loopback = IcmpAvailable();
    for (const bool real : {false, true}) {
        if (real && !loopback) continue;
        SCOPED_TRACE(real ? "loopback" : "echo thread");
        if (real) SetIcmpEchoer(nullptr);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        QElapsedTimer clock;
        clock.start();
        int pings = 0;
        while (clock.elapsed() < 200) {
            fake.script.push_back(0);
            EXPECT_EQ(fnc_Ping("127.0.0.9", 1), 0);
            ++pings;
        }
        EXPECT_GT(pings, 0);
        EXPECT_GE(ticks, 3);
    }
}

TEST(PingLoopback, AnswersZero) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ping socket and no raw socket allowed here";
    EXPECT_EQ(fnc_Ping("127.0.0.1", 3), 0);
}

}  // namespace
