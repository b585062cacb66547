#include "engine/visit_workers.h"

#include <sys/prctl.h>

#include "config/window_thread.h"
#include "platform/thread_start.h"

VisitWorkers::~VisitWorkers() {
    {
        std::lock_guard hold(workers_lock_);
        closing_ = true;
    }
    // A visit ends within its exchanges' deadlines, and never waits for the window's thread.
    WaitIdle();
    std::lock_guard hold(workers_lock_);
    for (auto& [k, w] : workers_) {
        w->stop = true;
        w->go.release();
    }
    for (auto& [k, w] : workers_) w->thread.join();
}

bool VisitWorkers::Start(int k, std::function<void(Clock::time_point)> visit) {
    std::lock_guard hold(workers_lock_);
    // The window's events run while the destructor waits, and may try to hand a visit over.
    if (closing_) return false;
    std::unique_ptr<Worker>& w = workers_[k];
    if (w && w->running.load(std::memory_order_acquire)) return false;
    if (!w) {
        w = std::make_unique<Worker>();
        Worker& made = *w;
        // Without a thread the visit is not handed over: the controller waits for a later pass.
        if (!platform::StartThread(
                made.thread, [this, &made] { Run(made); }, [this, k] { workers_.erase(k); }))
            return false;
    }
    w->visit = std::move(visit);
    w->handed_over = Clock::now();
    w->running.store(true, std::memory_order_relaxed);
    ++busy_;
    if (holding_)
        held_.push_back(w.get());
    else
        w->go.release();
    return true;
}

void VisitWorkers::Hold() {
    std::lock_guard hold(workers_lock_);
    holding_ = true;
}

void VisitWorkers::Release() {
    std::lock_guard hold(workers_lock_);
    holding_ = false;
    for (Worker* w : held_) w->go.release();
    held_.clear();
}

bool VisitWorkers::Start(int k, std::function<void()> visit) {
    return Start(k, [visit = std::move(visit)](Clock::time_point) { visit(); });
}

bool VisitWorkers::AnyBusy() const {
    return busy_.load() > 0;
}

bool VisitWorkers::WaitIdle(int ms) const {
    const auto idle = [this] { return !AnyBusy(); };
    // The window's thread stores what the visits hand over while it waits, so it waits in
    // its event loop; the last visit's end wakes it.
    if (CanRunWindowEvents()) {
        if (!RunWindowEventsUntil(idle, ms)) return false;
        // What the last visits posted before they ended may be queued still.
        RunWindowEvents();
        return true;
    }
    return WaitIdleQuietly(ms);
}

bool VisitWorkers::WaitIdleQuietly(int ms) const {
    const auto idle = [this] { return !AnyBusy(); };
    std::unique_lock hold(ended_lock_);
    if (ms < 0) {
        ended_.wait(hold, idle);
        return true;
    }
    return ended_.wait_for(hold, std::chrono::milliseconds(ms), idle);
}

void VisitWorkers::Run(Worker& w) {
    // A visit's waits pace its terminal and are due at a moment: ending them up to the
    // default 50 us late would lengthen every pass.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    for (;;) {
        w.go.acquire();
        if (w.stop) return;
        {
            const std::function<void(Clock::time_point)> visit = std::move(w.visit);
            w.visit = nullptr;
            visit(w.handed_over);
        }
        // From here the next visit may be handed over.
        w.running.store(false, std::memory_order_release);
        if (--busy_ > 0) continue;
        // Only the last end wakes anyone: a waiter looks at busy_ alone.
        { std::lock_guard hold(ended_lock_); }
        ended_.notify_all();
        // The window's thread may be waiting for the last visit, with nothing handed over to
        // wake it.
        WakeWindowThread();
    }
}
