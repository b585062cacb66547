// The process-wide pump hook, recording when it runs on the thread that made the recorder: for
// tests that a wait on a terminal lets the host's window events run often enough. Time the
// thread spent waiting for a processor (the scheduler's doing, not the code's) is left out of a
// gap.
#pragma once

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/pump.h"

namespace fake {

class PumpMoments {
  public:
    using Clock = std::chrono::steady_clock;

    PumpMoments() : thread_(std::this_thread::get_id()) { PlatformSetPumpHook(&Record, this); }
    ~PumpMoments() { PlatformSetPumpHook(nullptr, nullptr); }
    PumpMoments(const PumpMoments&) = delete;
    PumpMoments& operator=(const PumpMoments&) = delete;

    struct Gaps {
        std::chrono::milliseconds longest{};
        size_t over = 0;   // gaps longer than the bound
        size_t count = 0;  // gaps in all
        // The machine's timers overshoot now and then (by up to about 90 ms on a loaded virtual
        // machine, with no wait for a processor behind it): one gap in a hundred, and one in
        // any case, may pass the bound, by 150 ms at most. A wait that does not pump lasts a
        // whole time-out, 300 ms or more.
        bool Kept(std::chrono::milliseconds bound) const {
            return over <= 1 + count / 100 && longest <= bound + std::chrono::milliseconds(150);
        }
    };

    // Runs f on this thread; the stretches of its run in which the hook did not run.
    template <typename F>
    Gaps Measure(F&& f, std::chrono::milliseconds bound) {
        moments_.clear();
        const Moment start = Now();
        f();
        moments_.push_back(Now());
        Moment last = start;
        Gaps gaps;
        for (const Moment& m : moments_) {
            const auto queued = std::chrono::nanoseconds(m.queued_ns - last.queued_ns);
            const auto gap =
                std::chrono::duration_cast<std::chrono::milliseconds>(m.at - last.at - queued);
            gaps.longest = std::max(gaps.longest, gap);
            gaps.over += gap > bound ? 1 : 0;
            ++gaps.count;
            last = m;
        }
        return gaps;
    }

  private:
    struct Moment {
        Clock::time_point at;
        int64_t queued_ns;  // this thread's time waiting for a processor so far
    };

    static Moment Now() {
        int64_t ran = 0, queued = 0;
        if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(f, "%" SCNd64 " %" SCNd64, &ran, &queued) != 2) queued = 0;
            std::fclose(f);
        }
        return {Clock::now(), queued};
    }

    static void Record(void* self) {
        auto* p = static_cast<PumpMoments*>(self);
        if (std::this_thread::get_id() == p->thread_) p->moments_.push_back(Now());
    }

    std::thread::id thread_;
    std::vector<Moment> moments_;
};

}  // namespace fake
