// The device-control array: element k serves controller k; element 0 exists from the start
// and is never connected. Elements 1 to the controller count are created by the state panel.
#pragma once

#include <array>
#include <memory>

#include "data/device_control.h"
#include "data/site_tables.h"

namespace device {

class DeviceControls {
  public:
    DeviceControls();
    // Creates element k when it does not exist yet; false when it already did.
    bool Create(int k);
    bool Exists(int k) const;
    // Element k; null when it was never created (element 0 always exists).
    TRV9QPC* Element(int k);

  private:
    std::array<std::unique_ptr<TRV9QPC>, site::kMaxControllers + 1> elements_;
};

// The main window's array.
DeviceControls& TRV9QPC1();

}  // namespace device
