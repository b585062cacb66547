// Each terminal has one owner: the polling visits run on workers that read only what they were
// handed, and a window that needs a controller waits for its visit without holding the others.
// Real device control and SDK against fake terminals on loopback, one of them behind a peer
// that hands its answers over a byte at a time; the pass is driven by a timer as the main
// window's is.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/window_thread.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/trickle_proxy.h"

namespace {

using managertest::FakeController;
using Clock = std::chrono::steady_clock;

// Answers every ping and keeps when each controller was pinged: a visit begins with its ping.
struct TimedEcho : managertest::AnsweringEcho {
    int32_t Echo(uint32_t address, std::string_view payload, int ms) override {
        {
            std::lock_guard hold(lock);
            at[address].push_back(Clock::now());
        }
        return AnsweringEcho::Echo(address, payload, ms);
    }
    std::vector<Clock::time_point> Pings(uint32_t address) {
        std::lock_guard hold(lock);
        return at[address];
    }
    void Clear() {
        std::lock_guard hold(lock);
        at.clear();
    }
    // The longest time between two pings of address within [from, to].
    int64_t LongestGapMs(uint32_t address, Clock::time_point from, Clock::time_point to) {
        std::vector<Clock::time_point> times{from};
        for (const Clock::time_point t : Pings(address))
            if (t >= from && t <= to) times.push_back(t);
        times.push_back(to);
        int64_t longest = 0;
        for (size_t i = 1; i < times.size(); ++i)
            longest = std::max<int64_t>(
                longest,
                std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1])
                    .count());
        return longest;
    }
    std::mutex lock;
    std::map<uint32_t, std::vector<Clock::time_point>> at;
};

constexpr uint32_t kHealthyA = 0x7F00005B;  // 127.0.0.91
constexpr uint32_t kSlow = 0x7F00005D;      // 127.0.0.93, the proxy
constexpr uint32_t kHealthyB = 0x7F00005E;  // 127.0.0.94
// No healthy controller goes longer than this without a visit.
constexpr int64_t kLongestHealthyGapMs = 2000;

class TerminalOwner : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallWindowPump();
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().TimeSetOff = 1;
        ::Setup().GrantedPopup = 0;
        Place(1, "127.0.0.91", a.port, 51);
        Place(2, "127.0.0.93", proxy.Port(), 52);
        Place(3, "127.0.0.94", b.port, 53);
        switches::PollingEnabled() = 1;
        ticker.setInterval(100);
        QObject::connect(&ticker, &QTimer::timeout, [this] { loop.EventTimer_Tq7000_Timer(); });
    }
    void TearDown() override {
        ticker.stop();
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
    }
    void Place(int k, const char* address, uint16_t port, int id) {
        world.AddController(k, QString("Gate %1").arg(k));
        ASSERT_TRUE(managertest::PlaceController(k, address, port, id, 7));
    }
    // Runs the window's events for ms, the ticker polling.
    void Run(int ms) { QTest::qWait(ms); }

    TimedEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    managertest::EngineWorld world;
    FakeController a{51, "127.0.0.91", 7};
    FakeController slow{52, "127.0.0.92", 7};
    FakeController b{53, "127.0.0.94", 7};
    fake::TrickleProxy proxy{"127.0.0.93", 0, "127.0.0.92", slow.port};
    QTimer ticker;
    PollingLoop loop{world.engine, &ticker, world.state, world.jobs};
};

// A window's call to a controller whose visit trickles waits for that visit alone: the other
// controllers are visited all the while, and the call is served before the next visit.
TEST_F(TerminalOwner, AWindowCallToASlowTerminalHoldsNoOtherController) {
    ticker.start();
    Run(500);
    proxy.Trickle(300);  // each answer of the slow terminal now takes seconds
    Run(300);            // a visit of the slow controller is under way
    echo.Clear();
    // The terminal answers at its pace again a while later, and the visit ends.
    std::thread recovers([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        proxy.Trickle(0);
    });
    const Clock::time_point began = Clock::now();
    // As the door-open server does for a request, on the window's thread.
    bool opened = false;
    if (Mod_TQ7000::fnc_EnableDevice(2, false)) {
        opened = device::TRV9QPC1().Element(2)->SetDoorStatus(52, 2, 0) != 0;  // open
        Mod_TQ7000::fnc_EnableDevice(2, true);
    }
    const Clock::time_point ended = Clock::now();
    recovers.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(slow.device.DoorCommands().size(), 1u);
    EXPECT_GT(ended - began, std::chrono::milliseconds(1500)) << "the call did not wait";
    EXPECT_LE(echo.LongestGapMs(kHealthyA, began, ended), kLongestHealthyGapMs);
    EXPECT_LE(echo.LongestGapMs(kHealthyB, began, ended), kLongestHealthyGapMs);
    EXPECT_GE(echo.Pings(kHealthyA).size(), 3u);
}

// Settings and the controller table are rewritten whole while a visit waits for its terminal:
// the visit keeps what it was handed (the thread sanitizer sees any shared read).
TEST_F(TerminalOwner, SettingsSavedDuringASlowVisit) {
    slow.device.AddAccessRecord(managertest::AccessRecord(622857600u + 8 * 3600, 500, 1));
    proxy.Trickle(50);
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    int saves = 0;
    while (clock.elapsed() < 1500) {
        // As Basic Setup's OK and Communication Setup's save do.
        SetupConfig s = ::Setup();
        s.SPTIME = QString::number(saves % 2);
        s.DOORDISPLAY = static_cast<int16_t>(saves % 2);
        ::Setup() = s;
        site::ControllerTable t = site::Controllers();
        t.Address[2] = QStringLiteral("127.0.0.93");
        t.ControllerName[2] = QStringLiteral("Gate 2 ") + QString::number(saves);
        site::Controllers() = t;
        ++saves;
        Run(5);
    }
    proxy.Trickle(0);
    // The record is read and listed once the terminal answers at its pace again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return slow.device.UnreadAccess() == 0 && world.access.topLevelItemCount() == 1; },
        15000));
    ticker.stop();
    EXPECT_TRUE(loop.StopVisits(15000));
    EXPECT_GT(saves, 50);
}

// SPCNT at least the controller count: one terminal at a time, SPTIME after the last visit.
TEST_F(TerminalOwner, PausedPollingReadsOneTerminalAfterAnother) {
    constexpr int kPauseMs = 400;
    ::Setup().SPCNT = "3";
    ::Setup().SPTIME = QString::number(kPauseMs);
    ticker.start();
    Run(3000);
    ticker.stop();
    loop.StopVisits();
    std::vector<std::pair<Clock::time_point, int>> visits;
    for (const auto& [address, k] : {std::pair{kHealthyA, 1}, {kSlow, 2}, {kHealthyB, 3}})
        for (const Clock::time_point t : echo.Pings(address)) visits.push_back({t, k});
    std::sort(visits.begin(), visits.end());
    ASSERT_GE(visits.size(), 4u);
    ASSERT_LE(visits.size(), 8u);
    for (size_t i = 1; i < visits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visits[i].second, visits[i - 1].second % 3 + 1);  // in turn
        EXPECT_GE(visits[i].first - visits[i - 1].first, std::chrono::milliseconds(kPauseMs));
    }
}

}  // namespace
