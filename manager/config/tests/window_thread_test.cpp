// Waits on the window's thread for the work of other threads: window events run as they come,
// and the wait ends when its condition holds, not only at the next window event.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <thread>

#include "config/job_thread.h"
#include "config/window_thread.h"
#include "testing/posted_event_probe.h"

namespace {

// Long enough that a wait that ends by its limit cannot pass for one that ended by a wake.
constexpr int kNoEndMs = 20000;

TEST(WindowThread, AWaitEndsWhenAnotherThreadIsDone) {
    struct Case {
        const char* name;
        bool hand_over;  // the other thread posts an event before it is done
    };
    for (const Case& c : {Case{"woken without a hand-over", false},
                          Case{"after a hand-over that ran meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        managertest::PostedEventProbe receiver;
        std::thread other([&] {
            // After the wait has begun, so that only the wake can end it.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (c.hand_over) receiver.Post();
            done = true;
            WakeWindowThread();
        });
        EXPECT_TRUE(RunWindowEventsUntil([&] { return done.load(); }, kNoEndMs));
        other.join();
        // The posted event ran once the wait was woken, if not before.
        QCoreApplication::sendPostedEvents(&receiver);
        EXPECT_EQ(receiver.ran_on_window, c.hand_over);
    }
}

TEST(WindowThread, AWaitEndsAtItsLimit) {
    EXPECT_FALSE(RunWindowEventsUntil([] { return false; }, 20));
    EXPECT_TRUE(RunWindowEventsUntil([] { return true; }, 0));
}

TEST(WindowThread, NoWaitOffTheWindowThread) {
    bool can = true, waited = true;
    std::thread other([&] {
        can = CanRunWindowEvents();
        waited = RunWindowEventsUntil([] { return false; }, kNoEndMs);
    });
    other.join();
    EXPECT_TRUE(CanRunWindowEvents());
    EXPECT_FALSE(can);
    EXPECT_FALSE(waited);
}

// Work handed off runs on a thread of its own while the window's events run, and the call
// returns once it has ended; off the window's thread it runs where it is called.
TEST(WindowThread, WorkRunsOffTheWindowThreadWhileEventsRun) {
    struct Probe : managertest::PostedEventProbe {
        bool event(QEvent* e) override {
            const bool taken = PostedEventProbe::event(e);
            ran = ran_on_window;
            return taken;
        }
        std::atomic<bool> ran{false};
    } receiver;
    std::thread::id ran_on;
    RunOffWindowThread([&] {
        ran_on = std::this_thread::get_id();
        receiver.Post();
        // Ends only once the window's thread has run the event posted: it was not waiting.
        for (int i = 0; i < 20000 && !receiver.ran; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const bool event_ran = receiver.ran;
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(event_ran);

    std::thread other([&] {
        std::thread::id here;
        RunOffWindowThread([&here] { here = std::this_thread::get_id(); });
        EXPECT_EQ(here, std::this_thread::get_id());
    });
    other.join();
}

}  // namespace
