// The polling pass's workers: a visit per controller on a thread of its own, and the pass's
// wait for them, on the window's thread and off it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "config/window_thread.h"
#include "engine/visit_workers.h"
#include "testing/posted_event_probe.h"
#include "testing/thread_refusal.h"

namespace {

// Long enough that a wait that ends by its limit cannot pass for one that ended with the visit.
constexpr int kNoEndMs = 20000;

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(VisitWorkers, TheWindowThreadsWaitEndsWithTheLastVisit) {
    struct Case {
        const char* name;
        bool hand_over;  // the visit posts an event to the window's thread before it ends
    };
    for (const Case& c : {Case{"a visit with nothing to hand over", false},
                          Case{"a visit that hands work over", true}}) {
        SCOPED_TRACE(c.name);
        VisitWorkers workers;
        managertest::PostedEventProbe receiver;
        std::atomic<int> visited{0};
        for (int k = 1; k <= 3; ++k) {
            ASSERT_TRUE(workers.Start(k, [&, k] {
                // After the wait has begun, so that only the visit's end can end it.
                Sleep(20 * k);
                if (c.hand_over && k == 3) receiver.Post();
                ++visited;
            }));
        }
        EXPECT_TRUE(workers.WaitIdle(kNoEndMs));
        EXPECT_EQ(visited.load(), 3);
        EXPECT_FALSE(workers.AnyBusy());
        EXPECT_EQ(receiver.ran_on_window, c.hand_over);
    }
}

TEST(VisitWorkers, ASlowVisitIsLeftAloneUntilItEnds) {
    VisitWorkers workers;
    std::latch release(1);
    int visits = 0;
    ASSERT_TRUE(workers.Start(7, [&] {
        release.wait();
        ++visits;
    }));
    EXPECT_FALSE(workers.WaitIdle(20));
    EXPECT_FALSE(workers.Start(7, [&] { ++visits; }));  // its last visit still runs
    release.count_down();
    EXPECT_TRUE(workers.WaitIdle(kNoEndMs));
    ASSERT_TRUE(workers.Start(7, [&] { ++visits; }));
    EXPECT_TRUE(workers.WaitIdle(kNoEndMs));
    EXPECT_EQ(visits, 2);
}

TEST(VisitWorkers, AWaitOffTheWindowThread) {
    VisitWorkers workers;
    std::latch release(1);
    ASSERT_TRUE(workers.Start(1, [&] { release.wait(); }));
    bool limited = true, ended = false;
    std::thread waiter([&] {
        limited = workers.WaitIdle(20);
        release.count_down();
        ended = workers.WaitIdle(kNoEndMs);
    });
    waiter.join();
    EXPECT_FALSE(limited);
    EXPECT_TRUE(ended);
}

TEST(VisitWorkers, HeldVisitsGoTogetherEachFromItsOwnHandOver) {
    using Clock = VisitWorkers::Clock;
    VisitWorkers workers;
    std::atomic<int> ran{0};
    std::array<Clock::time_point, 3> before{}, given{};
    workers.Hold();
    for (size_t i = 0; i < given.size(); ++i) {
        before[i] = Clock::now();
        ASSERT_TRUE(workers.Start(static_cast<int>(i) + 1, [&, i](Clock::time_point handed_over) {
            given[i] = handed_over;
            ++ran;
        }));
    }
    Sleep(30);
    EXPECT_EQ(ran.load(), 0);
    const Clock::time_point released = Clock::now();
    workers.Release();
    ASSERT_TRUE(workers.WaitIdle(kNoEndMs));
    EXPECT_EQ(ran.load(), 3);
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_GE(given[i], before[i]);
        EXPECT_LT(given[i], released);
    }
}

TEST(VisitWorkers, NothingIsHandedOverWhileTheWorkersGo) {
    // The destructor waits in the window's events, where a polling tick may come.
    auto* workers = new VisitWorkers;
    ASSERT_TRUE(workers->Start(1, [] { Sleep(50); }));
    bool taken = true;
    std::atomic<bool> ran{false};
    QTimer::singleShot(0, [&] { taken = workers->Start(2, [&] { ran = true; }); });
    delete workers;
    EXPECT_FALSE(taken);
    EXPECT_FALSE(ran.load());
}

// A controller whose thread cannot be made is not visited this time; a later start makes it.
TEST(VisitWorkers, WithoutAThreadTheVisitIsNotHandedOver) {
    VisitWorkers workers;
    std::atomic<int> visited{0};
    managertest::GrantThreads(0);
    const bool started = workers.Start(4, [&] { ++visited; });
    managertest::GrantThreads(-1);
    EXPECT_FALSE(started);
    EXPECT_FALSE(workers.AnyBusy());
    EXPECT_TRUE(workers.WaitIdle(kNoEndMs));
    EXPECT_EQ(visited.load(), 0);
    ASSERT_TRUE(workers.Start(4, [&] { ++visited; }));
    EXPECT_TRUE(workers.WaitIdle(kNoEndMs));
    EXPECT_EQ(visited.load(), 1);
}

}  // namespace

// The pass's own wait on the window's thread: it ends with the last visit or at its limit, and
// no window event runs in it, neither one pending before nor one a visit posts.
TEST(VisitWorkers, APassWaitRunsNoWindowEvent) {
    struct Case {
        const char* name;
        int limit_ms;
        bool ends;
    };
    for (const Case& c :
         {Case{"ended by the visit", kNoEndMs, true}, Case{"ended by its limit", 30, false}}) {
        SCOPED_TRACE(c.name);
        VisitWorkers workers;
        std::latch release(1);
        managertest::PostedEventProbe pending, posted;
        pending.Post();
        ASSERT_TRUE(workers.Start(1, [&] {
            posted.Post();
            if (c.ends) Sleep(30);
            release.wait();
        }));
        if (c.ends) release.count_down();
        EXPECT_EQ(workers.WaitIdleQuietly(c.limit_ms), c.ends);
        EXPECT_FALSE(pending.ran_on_window);
        EXPECT_FALSE(posted.ran_on_window);
        if (!c.ends) release.count_down();
        EXPECT_TRUE(workers.WaitIdle(kNoEndMs));
        EXPECT_TRUE(pending.ran_on_window);
    }
}
