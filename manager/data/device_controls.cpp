/*
 * Holds the device controls and the controllers' run states, each in one array built on first use
 * and put back to its starting state by a reset hook.
 */
#include "data/device_controls.h"

#include "config/program_values.h"
#include "data/controller_status.h"

namespace device {

DeviceControls::DeviceControls() {
    elements_[0] = std::make_unique<TRV9QPC>();
}

bool DeviceControls::Create(int k) {
    if (k < 1 || k > site::kMaxControllers || elements_[k]) return false;
    elements_[k] = std::make_unique<TRV9QPC>();
    return true;
}

bool DeviceControls::Exists(int k) const {
    return k >= 0 && k <= site::kMaxControllers && elements_[k] != nullptr;
}

// The array keeps ownership, so the pointer dangles once a reset replaces the array.
TRV9QPC* DeviceControls::Element(int k) {
    return Exists(k) ? elements_[k].get() : nullptr;
}

DeviceControls& TRV9QPC1() {
    static DeviceControls controls;
    return controls;
}

namespace {
// Only element 0 again: the state panel creates the others for the controllers it lists.
const program_values::OnReset kControlsReset([] { TRV9QPC1() = DeviceControls{}; });
}  // namespace

}  // namespace device

namespace site {

ControllerStatus& Status() {
    static ControllerStatus status;
    return status;
}

namespace {
// A fresh record reads as connected, with door values 0 rather than the -1 of ForgetDoor.
const program_values::OnReset kStatusReset([] { Status() = {}; });
}  // namespace

}  // namespace site
