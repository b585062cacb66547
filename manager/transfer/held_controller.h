// A controller acquired by one of several attempts, given back once on every path.
#pragma once

#include "data/controller_hold.h"

namespace transfer {

class HeldController {
  public:
    explicit HeldController(int k) : k_(k) {}
    ~HeldController() { Release(); }
    HeldController(const HeldController&) = delete;
    HeldController& operator=(const HeldController&) = delete;

    // Acquires again even when already held, as each attempt does.
    bool Acquire() {
        if (!Mod_TQ7000::fnc_EnableDevice(k_, false)) return false;
        held_ = true;
        return true;
    }
    void Release() {
        if (held_) Mod_TQ7000::fnc_EnableDevice(k_, true);
        held_ = false;
    }

  private:
    int k_;
    bool held_ = false;
};

}  // namespace transfer
