// Mod_TQ7000: acquiring and releasing a controller, disconnecting all, error texts and the
// periodic clock setting. k is a controller index, 1 to 400.
#pragma once

#include <QString>
#include <cstdint>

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
// True when the clock was set in this call; again on the 3000th call after a setting.
bool fnc_TimeSync(int k);
bool fnc_TimeSync(const device::ControllerHandle& c);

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

  private:
    int k_;
    bool held_ = false;
};

}  // namespace Mod_TQ7000
