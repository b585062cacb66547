// The program-lifetime job thread the window's pings and workbook reads run on: its jobs, the
// window's events meanwhile, and the window's frame once a job has been told ended.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "config/job_thread.h"
#include "config/window_thread.h"
#include "testing/thread_refusal.h"

namespace {

// Waits on the job's thread until `flag` is set, 5 s at most.
bool AwaitFlag(const std::atomic<bool>& flag) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

TEST(JobThread, JobsRunOneAfterAnotherOnOneThreadWhileTheWindowRuns) {
    JobThread thread;
    EXPECT_FALSE(thread.Busy());
    std::vector<std::thread::id> ran;
    for (int job = 0; job < 3; ++job)
        thread.Run([&ran] {
            EXPECT_FALSE(IsWindowThread());
            ran.push_back(std::this_thread::get_id());
        });
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[1], ran[0]);
    EXPECT_EQ(ran[2], ran[0]);
    EXPECT_FALSE(thread.Busy());

    // A window timer ends the job's wait: it runs while the job waits.
    std::atomic<bool> ticked{false};
    bool busyMeanwhile = false;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        busyMeanwhile = thread.Busy();
        ticked = true;
    });
    tick.start(10);
    bool sawTick = false;
    thread.Run([&] { sawTick = AwaitFlag(ticked); });
    EXPECT_TRUE(sawTick);
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(thread.Busy());
}

// A job the window's events hand over while another waits goes after it, and each Run ends
// once its own job has.
TEST(JobThread, AJobHandedDuringAnotherRunsAfterIt) {
    JobThread thread;
    std::atomic<bool> release{false};
    std::vector<int> order;
    bool nestedReturnedAfterItsJob = false;
    QTimer nested;
    nested.setSingleShot(true);
    QObject::connect(&nested, &QTimer::timeout, [&] {
        release = true;
        thread.Run([&order] { order.push_back(2); });
        nestedReturnedAfterItsJob = order.size() == 2;
    });
    nested.start(10);
    thread.Run([&] {
        AwaitFlag(release);
        order.push_back(1);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(nestedReturnedAfterItsJob);
}

// Short jobs in a row, each Run's frame taking the last one's place: each returns once its own
// job is done and told, with nothing of it left to touch that frame (the sanitizers watch).
TEST(JobThread, EachOfManyShortJobsIsDoneWhenItsRunReturns) {
    JobThread thread;
    for (int job = 0; job < 200; ++job) {
        int value = job;
        thread.Run([&value] { ++value; });
        EXPECT_EQ(value, job + 1);
    }
}

TEST(JobThread, OffTheWindowsThreadTheCallerRunsTheJob) {
    JobThread thread;
    std::thread::id caller, ran;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        thread.Run([&ran] { ran = std::this_thread::get_id(); });
    });
    other.join();
    EXPECT_EQ(ran, caller);
}

// A thread that was never handed a job, and one ended with its last job done, end at once.
TEST(JobThread, EndsAtOnceIdleOrAfterItsJobs) {
    { JobThread unused; }
    auto thread = std::make_unique<JobThread>();
    int ran = 0;
    thread->Run([&ran] { ++ran; });
    thread.reset();
    EXPECT_EQ(ran, 1);
}

// Without a thread to be had, the window's thread runs each job itself; the thread is tried
// again for the next job.
TEST(JobThread, WithoutAThreadTheWindowsThreadRunsTheJob) {
    JobThread thread;
    std::thread::id ran;
    managertest::GrantThreads(0);
    thread.Run([&ran] { ran = std::this_thread::get_id(); });
    const long refused = managertest::RefusedThreads();
    managertest::GrantThreads(-1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_FALSE(thread.Busy());
    thread.Run([&ran] { ran = std::this_thread::get_id(); });
    EXPECT_NE(ran, std::this_thread::get_id());
}

}  // namespace
