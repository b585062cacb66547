#include "engine/visit_workers.h"

#include <chrono>

#include "config/window_thread.h"

namespace {
// How often a waiting window thread looks again; its events run between looks.
constexpr auto kLookEvery = std::chrono::milliseconds(1);
}  // namespace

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
    w->wake.notify_one();
    return true;
}

bool VisitWorkers::AnyBusy() const {
    return busy_.load() > 0;
}

bool VisitWorkers::WaitIdle(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (AnyBusy()) {
        if (ms >= 0 && std::chrono::steady_clock::now() >= until) return false;
        RunWindowEvents();
        std::this_thread::sleep_for(kLookEvery);
    }
    return true;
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
    }
}
