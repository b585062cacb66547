#include "data/machine_gate.h"

#include <chrono>
#include <map>
#include <mutex>

#include "config/window_thread.h"
#include "platform/steady_clock.h"

namespace device {

namespace {

struct Gate {
    std::thread::id visitor;  // default: no visit
    int uses = 0;             // calls of other threads now on the terminal
    int waiting = 0;          // calls of other threads waiting for the visit to end
};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::map<int32_t, Gate>& Gates() {
    static std::map<int32_t, Gate> gates;
    return gates;
}

// How often a waiting caller looks again; window events run between looks.
constexpr auto kLookEvery = std::chrono::milliseconds(2);

thread_local int t_depth = 0;
thread_local int64_t t_last_call_ms = 0;

}  // namespace

bool BeginVisit(int32_t machine, std::thread::id visitor) {
    std::lock_guard lock(Lock());
    Gate& g = Gates()[machine];
    // A caller waiting for the last visit goes first: passes go on meanwhile and would
    // otherwise keep the terminal for themselves.
    if (g.uses > 0 || g.waiting > 0 || g.visitor != std::thread::id()) return false;
    g.visitor = visitor;
    return true;
}

void EndVisit(int32_t machine) {
    std::lock_guard lock(Lock());
    Gates()[machine].visitor = std::thread::id();
}

bool InDeviceCall() {
    return t_depth > 0;
}

int64_t LastCallMs() {
    return t_last_call_ms;
}

MachineUse::MachineUse(int32_t machine) : machine_(machine) {
    ++t_depth;
    const std::thread::id self = std::this_thread::get_id();
    bool waits = false;
    for (;;) {
        {
            std::lock_guard lock(Lock());
            Gate& g = Gates()[machine];
            if (g.visitor == self || g.visitor == std::thread::id()) {
                if (waits) --g.waiting;
                // Timed from here: a wait for a visit is no wait for this terminal.
                started_ms_ = platform::SteadyNowMs();
                if (g.visitor == self) return;  // the visit's own call
                ++g.uses;
                counted_ = true;
                return;
            }
            if (!waits) ++g.waiting;
            waits = true;
        }
        // The visit ends within its exchanges' deadlines; the window goes on meanwhile.
        RunWindowEvents();
        std::this_thread::sleep_for(kLookEvery);
    }
}

MachineUse::~MachineUse() {
    if (--t_depth == 0) t_last_call_ms = platform::SteadyNowMs() - started_ms_;
    if (!counted_) return;
    std::lock_guard lock(Lock());
    --Gates()[machine_].uses;
}

}  // namespace device
