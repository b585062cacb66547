// Mod_TQ7000: acquiring and releasing a controller, disconnecting all, error texts and the
// periodic clock setting. k is a controller index, 1 to 400.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "config/wait.h"
#include "data/device_controls.h"

#include "data/controller_handle.h"

namespace Mod_TQ7000 {

// flag False acquires (reserves the terminal for the PC), True releases. True when done.
bool fnc_EnableDevice(int k, bool flag);
// Every controller, on to the next when one fails.
void fnc_DisconnectAll();
QString fnc_GetLastErrorText(int k);
// The reason to show for a call that failed: the device error text, or text 16 "Fail" when
// the device names none (a call that never reached it leaves "OK" or nothing).
QString FailureText(int k);
// True when the clock was set in this call; again on the 3000th call after a setting. The
// counter is the caller's (a polling visit's copy of the run state).
bool fnc_TimeSync(const device::ControllerHandle& c, int32_t& counter);

// Whether a HeldController acquires in its constructor, or only when Acquire is called (a
// transfer that retries acquires on each attempt).
enum class Acquisition { Now, Later };

// A controller acquired for the length of a transfer, given back once on every path.
class HeldController {
  public:
    HeldController(int k, Acquisition when) : k_(k) {
        if (when == Acquisition::Now) Acquire();
    }
    ~HeldController() { Release(); }
    HeldController(const HeldController&) = delete;
    HeldController& operator=(const HeldController&) = delete;

    // Acquires again even when already held, as each attempt does; a failed attempt keeps an
    // earlier hold, which is still given back.
    bool Acquire() {
        if (!fnc_EnableDevice(k_, false)) return false;
        held_ = true;
        return true;
    }
    // False when a hold was there and the controller refused to take it back.
    bool Release() {
        const bool ok = !held_ || fnc_EnableDevice(k_, true);
        held_ = false;
        return ok;
    }
    explicit operator bool() const { return held_; }
    int k() const { return k_; }

  private:
    int k_;
    bool held_ = false;
};

// What one attempt on a held controller came to.
enum class Try {
    Done,
    Retry,  // tried again after the pause while attempts are left
    Stop,   // failed, and not worth another attempt (a terminal that did not answer)
};
// What the attempts came to.
enum class Tried { Done, NotAcquired, Failed };

inline constexpr int kRetryPauseMs = 10;

struct TryRules {
    int pause_ms = kRetryPauseMs;  // between two attempts
    // Given back after each failed attempt and acquired again for the next, rather than held
    // across them.
    bool release_each = false;
    // Asked before each acquisition; false ends the attempts as not acquired.
    std::function<bool()> reachable{};
};

// Up to `attempts` attempts of op on the controller that `held` names, each on a fresh
// acquisition; an acquisition that fails ends them. op takes the controller's device element
// and returns a Try, or a truth value (true Done, false Retry). The hold is not given back here:
// the caller's HeldController does that on every path.
template <typename Op>
Tried TryOnController(HeldController& held, int attempts, Op&& op, const TryRules& rules = {}) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if ((rules.reachable && !rules.reachable()) || !held.Acquire()) return Tried::NotAcquired;
        // Acquired, so the element exists.
        device::TRV9QPC& element = *device::TRV9QPC1().Element(held.k());
        Try outcome = Try::Retry;
        if constexpr (std::is_same_v<decltype(op(element)), Try>)
            outcome = op(element);
        else
            outcome = op(element) ? Try::Done : Try::Retry;
        if (outcome == Try::Done) return Tried::Done;
        if (outcome == Try::Stop || attempt == attempts) break;
        if (rules.release_each) held.Release();
        Mod_GeneralFun::fnc_Delay(rules.pause_ms);
    }
    return Tried::Failed;
}

// The same on controller k, held for the attempts only and given back on every path.
template <typename Op>
Tried TryOnController(int k, int attempts, Op&& op, const TryRules& rules = {}) {
    HeldController held(k, Acquisition::Later);
    return TryOnController(held, attempts, std::forward<Op>(op), rules);
}

}  // namespace Mod_TQ7000
