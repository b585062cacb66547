#include "config/job_thread.h"

#include <utility>

#include "config/window_thread.h"
#include "platform/thread_start.h"

JobThread::~JobThread() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_);
        closed_ = true;
        thread = std::move(thread_);
    }
    handed_.notify_one();
    if (thread.joinable()) thread.join();
}

void JobThread::Run(const std::function<void()>& job) {
    if (!CanRunWindowEvents()) {
        job();
        return;
    }
    std::atomic<bool> done{false};
    running_.fetch_add(1, std::memory_order_acq_rel);
    if (!Hand([this, &job, &done] {
            job();
            running_.fetch_sub(1, std::memory_order_acq_rel);
            const std::lock_guard<std::mutex> lock(telling_);
            done.store(true, std::memory_order_release);
            WakeWindowThread();
        })) {
        // No thread to be had: the job runs here, the window waiting.
        running_.fetch_sub(1, std::memory_order_acq_rel);
        job();
        return;
    }
    RunWindowEventsUntil([&done] { return done.load(std::memory_order_acquire); });
    // The job may still be telling: `done` and the wake are this frame's and the application's.
    const std::lock_guard<std::mutex> told(telling_);
}

bool JobThread::Hand(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_);
        // Made before the job is handed: a thread that cannot be made leaves nothing queued.
        if (!thread_.joinable() && !platform::StartThread(
                                       thread_, [this] { Work(); }, platform::kCallerCopes))
            return false;
        jobs_.push_back(std::move(job));
    }
    handed_.notify_one();
    return true;
}

void JobThread::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_);
            handed_.wait(lock, [this] { return !jobs_.empty() || closed_; });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void RunOffWindowThread(const std::function<void()>& work) {
    static JobThread thread;
    thread.Run(work);
}
