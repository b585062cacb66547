// The polling pass's workers: a thread per controller, made at its first visit, so that a
// terminal that answers slowly holds only its own visit, never the window or the others.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class VisitWorkers {
  public:
    using Clock = std::chrono::steady_clock;

    VisitWorkers() = default;
    // Waits for every visit to end (running window events meanwhile), then ends the threads.
    ~VisitWorkers();
    VisitWorkers(const VisitWorkers&) = delete;
    VisitWorkers& operator=(const VisitWorkers&) = delete;

    // Runs visit on controller k's thread; false when k's last visit still runs, when k's
    // thread cannot be made, or once the workers are being destroyed. The visit
    // is given the moment it was handed over, which its thread may see a little later.
    bool Start(int k, std::function<void(Clock::time_point handed_over)> visit);
    bool Start(int k, std::function<void()> visit);
    // Visits started from Hold() to Release() wake their workers only at Release(): a woken
    // worker can take the starting thread's vCPU, and every hand-over after it would wait for
    // that. Each visit is still given the moment it was handed over.
    void Hold();
    void Release();
    bool AnyBusy() const;
    // Waits until no visit runs, or until ms have passed (-1: no limit), running window
    // events as they come on the window's thread; true when none runs. On the window's
    // thread, what the visits posted to it before they ended has run by then.
    bool WaitIdle(int ms = -1) const;
    // The same wait with no window event run in it, on any thread: a polling pass's own wait,
    // so that no request, job or window call can begin there and hold every pass while it
    // waits for a terminal.
    bool WaitIdleQuietly(int ms = -1) const;

  private:
    struct Worker {
        std::thread thread;
        // Released once per visit handed over, and once to stop.
        std::binary_semaphore go{0};
        // Written by the starting thread while running is false, read by the worker after go.
        std::function<void(Clock::time_point)> visit;
        Clock::time_point handed_over;
        bool stop = false;
        std::atomic<bool> running{false};  // from the hand-over to the visit's end
    };
    void Run(Worker& w);

    // Each worker has its own hand-over, so that starting one never waits for another that
    // is waking or ending.
    std::mutex workers_lock_;
    std::map<int, std::unique_ptr<Worker>> workers_;
    bool closing_ = false;       // under workers_lock_
    bool holding_ = false;       // under workers_lock_
    std::vector<Worker*> held_;  // handed over and not yet woken; under workers_lock_
    mutable std::mutex ended_lock_;
    mutable std::condition_variable ended_;  // the last visit has ended
    std::atomic<int> busy_{0};
};
