// A window's call to a controller whose visit trickles, begun at each point of a polling pass
// (between passes, during the hand-over, during the pass's wait, during the apply): only that
// call waits, the other controllers are visited all the while; and letting every controller
// go cuts such a visit instead of waiting for it. Real device control, SDK and link against
// fake terminals on loopback, the slow one behind a peer that hands its answers over a byte at
// a time; the pass is driven by a timer as the main window's is.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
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
#include "platform/pump.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/trickle_proxy.h"

namespace {

using managertest::FakeController;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kHealthyA = 0x7F0000D3;  // 127.0.0.211
constexpr uint32_t kHealthyB = 0x7F0000D6;  // 127.0.0.214
constexpr int kSlowMachine = 62;
// No healthy controller goes longer than this without a visit.
constexpr int64_t kLongestHealthyGapMs = 2000;
// The slow terminal answers at its pace again this long after the call began.
constexpr auto kDripFor = std::chrono::milliseconds(2500);

enum class Point { None, Between, HandOver, Wait, Apply };

int64_t Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Answers every ping and keeps when each controller was pinged (a visit begins with its
// ping); calls `pinged` on the pinging thread.
struct TimedEcho : managertest::AnsweringEcho {
    int32_t Echo(uint32_t address, std::string_view payload, int ms) override {
        {
            std::lock_guard hold(lock);
            at[address].push_back(Clock::now());
        }
        if (pinged) pinged(address);
        return AnsweringEcho::Echo(address, payload, ms);
    }
    // The longest time between two pings of address within [from, to].
    int64_t LongestGapMs(uint32_t address, Clock::time_point from, Clock::time_point to) {
        std::vector<Clock::time_point> times{from};
        {
            std::lock_guard hold(lock);
            for (const Clock::time_point t : at[address])
                if (t >= from && t <= to) times.push_back(t);
        }
        times.push_back(to);
        int64_t longest = 0;
        for (size_t i = 1; i < times.size(); ++i)
            longest = std::max(longest, Ms(times[i] - times[i - 1]));
        return longest;
    }
    std::function<void(uint32_t)> pinged;  // set before the polling starts
    std::mutex lock;
    std::map<uint32_t, std::vector<Clock::time_point>> at;
};

// The world's view, telling when a controller is handed over.
class HandOverView : public EventView {
  public:
    HandOverView(EventView& view, std::function<void(int)> handed) : view_(view), handed_(handed) {}
    int RowCount(EventList list) override { return view_.RowCount(list); }
    void RemoveBottomRow(EventList list) override { view_.RemoveBottomRow(list); }
    void InsertTopRow(EventList list, const QStringList& columns, QColor colour,
                      int icon) override {
        view_.InsertTopRow(list, columns, colour, icon);
    }
    void SelectAccessRow(int row) override { view_.SelectAccessRow(row); }
    int SelectedAccessRow() override { return view_.SelectedAccessRow(); }
    QStringList AccessRow(int row) override { return view_.AccessRow(row); }
    void SetStatusColour(int k, QColor colour) override { view_.SetStatusColour(k, colour); }
    void ShowController(int k) override {
        view_.ShowController(k);
        handed_(k);
    }
    void SetProgress(int value, int maximum) override { view_.SetProgress(value, maximum); }
    void ShowClock(const QDateTime& now) override { view_.ShowClock(now); }
    void ShowPhoto(const QString& path) override { view_.ShowPhoto(path); }

  private:
    EventView& view_;
    std::function<void(int)> handed_;
};

struct ApplyPanel : StatePanel {
    void WriteConnection(int k, const QString&) override { written(k); }
    std::function<void(int)> written;
};

struct BetweenJobs : AfterPassJobs {
    void fnc_DeleteRetiredUsers(EventEngine&, const QDateTime&) override { passed(); }
    std::function<void()> passed;
};

class PassWait : public ::testing::Test {
  protected:
    void SetUp() override {
        current = this;
        InstallWindowPump();
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().TimeSetOff = 1;
        ::Setup().GrantedPopup = 0;
        Place(1, "127.0.0.211", a.port, 61);
        Place(2, "127.0.0.213", proxy.Port(), kSlowMachine);
        Place(3, "127.0.0.214", b.port, 63);
        echo.pinged = [this](uint32_t address) {
            if (address == kHealthyA) Reached(Point::Wait);  // a visit's first step
        };
        view_hooks = [this](int k) {
            if (k == 3) Reached(Point::HandOver);  // the last one handed over
        };
        panel.written = [this](int k) {
            if (k != 2 && loop.InPass()) Reached(Point::Apply);
        };
        jobs.passed = [this] { Reached(Point::Between); };
        switches::PollingEnabled() = 1;
        ticker.setInterval(100);
        QObject::connect(&ticker, &QTimer::timeout, [this] { loop.EventTimer_Tq7000_Timer(); });
    }
    void TearDown() override {
        ticker.stop();
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
        current = nullptr;
    }
    void Place(int k, const char* address, uint16_t port, int id) {
        world.AddController(k, QString("Gate %1").arg(k));
        ASSERT_TRUE(managertest::PlaceController(k, address, port, id, 7));
    }
    // At the armed point (on any thread), the window's call is queued as a window event, as a
    // request that reaches the window then is. The call carries nothing from the thread that
    // queues it: Qt's queue hands it over under a lock the thread sanitizer cannot see.
    void Reached(Point p) {
        Point expected = p;
        if (!armed.compare_exchange_strong(expected, Point::None)) return;
        QMetaObject::invokeMethod(
            qApp, [] { current->DoorCall(); }, Qt::QueuedConnection);
    }
    static inline PassWait* current = nullptr;  // set and read on the window's thread
    void Arm(Point p) { armed.store(p); }
    // As the door-open server does for a request, on the window's thread.
    void DoorCall() {
        began = Clock::now();
        began_set = true;
        bool done = false;
        if (Mod_TQ7000::fnc_EnableDevice(2, false)) {
            done = device::TRV9QPC1().Element(2)->SetDoorStatus(kSlowMachine, 2, 0) != 0;
            Mod_TQ7000::fnc_EnableDevice(2, true);
        }
        opened = done;
        ended = Clock::now();
        calls_ended = calls_ended + 1;
    }

    TimedEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    managertest::EngineWorld world;
    std::function<void(int)> view_hooks;
    HandOverView view{world.view, [this](int k) { view_hooks(k); }};
    EventEngine engine{world.event, view, world.panels, world.clock, world.site};
    ApplyPanel panel;
    BetweenJobs jobs;
    FakeController a{61, "127.0.0.211", 7};
    FakeController slow{kSlowMachine, "127.0.0.212", 7};
    FakeController b{63, "127.0.0.214", 7};
    fake::TrickleProxy proxy{"127.0.0.213", 0, "127.0.0.212", slow.port};
    QTimer ticker;
    PollingLoop loop{engine, &ticker, panel, jobs};

    std::atomic<Point> armed{Point::None};
    std::atomic<bool> began_set{false};
    Clock::time_point began, ended;
    bool opened = false;
    int calls_ended = 0;
};

TEST_F(PassWait, AWindowCallAtAnyPointOfAPassHoldsNoOtherController) {
    const std::pair<Point, const char*> points[] = {{Point::Between, "between passes"},
                                                    {Point::HandOver, "during the hand-over"},
                                                    {Point::Wait, "during the pass's wait"},
                                                    {Point::Apply, "during the apply"}};
    ticker.start();
    int calls = 0;
    for (const auto& [point, name] : points) {
        SCOPED_TRACE(name);
        proxy.Trickle(0);
        QTest::qWait(400);
        const int trickled = proxy.Trickled();
        proxy.Trickle(300);  // each answer of the slow terminal now takes seconds
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.Trickled() > trickled; }, 10000))
            << "no visit of the slow controller";
        began_set = false;
        // The call runs on the window's thread and waits there: the pace comes back from here.
        std::thread recovers([this] {
            const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
            while (!began_set && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(kDripFor);
            proxy.Trickle(0);
        });
        Arm(point);
        const bool called = QTest::qWaitFor([&] { return calls_ended == calls + 1; }, 30000);
        recovers.join();
        ASSERT_TRUE(called);
        ++calls;
        EXPECT_TRUE(opened);
        EXPECT_GE(ended - began, kDripFor - std::chrono::milliseconds(500))
            << "the call did not wait for the slow visit";
        EXPECT_LE(echo.LongestGapMs(kHealthyA, began, ended), kLongestHealthyGapMs);
        EXPECT_LE(echo.LongestGapMs(kHealthyB, began, ended), kLongestHealthyGapMs);
    }
    EXPECT_EQ(slow.device.DoorCommands().size(), static_cast<size_t>(calls));
}

// As Communication Setup's update does before the program ends: polling off, every controller
// let go while a visit trickles. It ends about as fast as with no slow terminal.
TEST_F(PassWait, LettingEveryControllerGoCutsATricklingVisit) {
    ticker.start();
    QTest::qWait(400);
    const int trickled = proxy.Trickled();
    proxy.Trickle(4000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.Trickled() > trickled; }, 10000));
    QElapsedTimer clock;
    clock.start();
    switches::PollingEnabled() = 0;
    Mod_TQ7000::fnc_DisconnectAll();
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(PlatformCancelled(), 0) << "the cut outlasts the call";
    proxy.Trickle(0);
    EXPECT_TRUE(loop.StopVisits(10000));
}

}  // namespace
