#include "engine/visit_workers.h"

#include <chrono>

#include "config/window_thread.h"

VisitWorkers::~VisitWorkers() {
    // A visit may be waiting for the window's thread to store its records: let it.
    WaitIdle();
    {
        std::lock_guard hold(lock_);
        for (auto& [k, w] : workers_) {
            w->stop = true;
            w->wake.notify_one();
        }
    }
    for (auto& [k, w] : workers_) w->thread.join();
}

bool VisitWorkers::Start(int k, std::function<void()> visit) {
    std::unique_lock hold(lock_);
    std::unique_ptr<Worker>& w = workers_[k];
    if (w && w->visit) return false;
    if (!w) {
        w = std::make_unique<Worker>();
        Worker& made = *w;
        w->thread = std::thread([this, &made] { Run(made); });
    }
    w->visit = std::move(visit);
    ++busy_;
    Worker& started = *w;  // workers stay until the destructor
    // Woken with the lock free, so that the worker does not wake only to wait for it.
    hold.unlock();
    started.wake.notify_one();
    return true;
}

bool VisitWorkers::AnyBusy() const {
    return busy_.load() > 0;
}

bool VisitWorkers::WaitIdle(int ms) const {
    const auto idle = [this] { return !AnyBusy(); };
    // The window's thread stores what the visits hand over while it waits, so it waits in
    // its event loop; a visit's end wakes it.
    if (CanRunWindowEvents()) return RunWindowEventsUntil(idle, ms);
    std::unique_lock hold(lock_);
    if (ms < 0) {
        ended_.wait(hold, idle);
        return true;
    }
    return ended_.wait_for(hold, std::chrono::milliseconds(ms), idle);
}

void VisitWorkers::Run(Worker& w) {
    std::unique_lock hold(lock_);
    for (;;) {
        w.wake.wait(hold, [&] { return w.stop || w.visit; });
        if (!w.visit) return;  // stopped
        const std::function<void()> visit = w.visit;
        hold.unlock();
        visit();
        hold.lock();
        w.visit = nullptr;
        --busy_;
        ended_.notify_all();
        // The window's thread may be waiting for the last visit, with nothing handed over to
        // wake it.
        WakeWindowThread();
    }
}
