/*
 * Checks the index before reading the device list or site tables, so a bad k gets an otherwise
 * default handle.
 */
#include "data/controller_handle.h"

#include "data/device_controls.h"
#include "data/site_tables.h"

namespace device {

ControllerHandle Resolve(int k) {
    ControllerHandle c;
    c.index = k;
    if (k < 1 || k > site::kMaxControllers) return c;
    c.element = TRV9QPC1().Element(k);
    c.machine = site::MachineNumber(k);
    c.name = site::Controllers().ControllerName[k];
    return c;
}

}  // namespace device
