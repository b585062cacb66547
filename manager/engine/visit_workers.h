// The polling pass's workers: a thread per controller, made at its first visit, so that a
// terminal that answers slowly holds only its own visit, never the window or the others.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class VisitWorkers {
  public:
    VisitWorkers() = default;
    // Waits for every visit to end (running window events meanwhile), then ends the threads.
    ~VisitWorkers();
    VisitWorkers(const VisitWorkers&) = delete;
    VisitWorkers& operator=(const VisitWorkers&) = delete;

    // Runs visit on controller k's thread; false when k's last visit still runs.
    bool Start(int k, std::function<void()> visit);
    bool AnyBusy() const;
    // Waits until no visit runs, or until ms have passed (-1: no limit), running window
    // events as they come on the window's thread; true when none runs.
    bool WaitIdle(int ms = -1) const;

  private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> visit;  // set while a visit waits or runs
        bool stop = false;
    };
    void Run(Worker& w);

    mutable std::mutex lock_;
    mutable std::condition_variable ended_;  // a visit has ended
    std::map<int, std::unique_ptr<Worker>> workers_;
    std::atomic<int> busy_{0};
};
