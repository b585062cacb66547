// A controller named once: its index, its device element, its machine number and its name,
// looked up together where a visit or an operation begins, so that nothing on its way asks the
// tables again.
#pragma once

#include <QString>
#include <cstdint>

namespace device {

class TRV9QPC;

struct ControllerHandle {
    int index = 0;
    TRV9QPC* element = nullptr;  // null when element `index` was never created
    int32_t machine = 0;         // the ID as a number; 0 when it is not one
    QString name;
};

// Controller k's handle; outside 1 to 400 it has no element, machine 0 and no name.
ControllerHandle Resolve(int k);

}  // namespace device
