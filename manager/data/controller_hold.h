// Mod_TQ7000: acquiring and releasing a controller, disconnecting all, error texts and the
// periodic clock setting. k is a controller index, 1 to 400.
#pragma once

#include <QString>
#include <cstdint>

namespace Mod_TQ7000 {

// flag False acquires (reserves the terminal for the PC), True releases. True when done.
bool fnc_EnableDevice(int k, bool flag);
// Every controller, on to the next when one fails.
void fnc_DisconnectAll();
QString fnc_GetLastErrorText(int k);
// True when the clock was set in this call; again on the 3000th call after a setting.
bool fnc_TimeSync(int k);

// Holds a controller acquired for the length of a transfer and releases it on every path.
class AcquiredController {
  public:
    explicit AcquiredController(int k) : k_(k), acquired_(fnc_EnableDevice(k, false)) {}
    ~AcquiredController() {
        if (acquired_) fnc_EnableDevice(k_, true);
    }
    AcquiredController(const AcquiredController&) = delete;
    AcquiredController& operator=(const AcquiredController&) = delete;
    explicit operator bool() const { return acquired_; }

  private:
    int k_;
    bool acquired_;
};

}  // namespace Mod_TQ7000
