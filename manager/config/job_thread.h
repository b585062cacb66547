// JobThread: a thread kept for the program's life that runs the jobs handed to it one after
// another, while the window's thread that handed each runs its events until it has ended.
// Kept rather than made for each job: what the thread set up for one job (a socket, the pages
// of its heap) serves the next.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class JobThread {
  public:
    JobThread() = default;
    // Lets the jobs handed end, then ends the thread.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // True from a Run until its job has ended, and no longer once the window may hear of that
    // end: the window's next job then finds the thread free.
    bool Busy() const { return running_.load(std::memory_order_acquire) > 0; }

    // Runs job on this thread, after those handed before it, while the window's thread runs its
    // events; returns once the job has ended. The end is told under a lock that the window's
    // thread takes before it goes on, so no job touches the waiting frame, or wakes an
    // application that is closing, once the wait is over. Elsewhere than on the window's thread
    // (see CanRunWindowEvents), or without a thread to be had, the caller runs the job itself.
    void Run(const std::function<void()>& job);

  private:
    // False, with nothing handed, when the thread cannot be made.
    bool Hand(std::function<void()> job);
    void Work();

    std::mutex m_;
    std::condition_variable handed_;
    std::deque<std::function<void()>> jobs_;
    bool closed_ = false;
    std::atomic<int> running_{0};
    std::mutex telling_;  // held while a job's end is told to the window
    std::thread thread_;  // made with the first job
};

// Runs work on a job thread kept for slow work (a password hash) that reads only what it was
// handed, as JobThread::Run runs a job: the window keeps answering meanwhile, and the caller
// keeps off what could change under it.
void RunOffWindowThread(const std::function<void()>& work);
