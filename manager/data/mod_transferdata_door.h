// Door state reads for the polling pass and the two clears of the controller service form
// (Mod_TransferData's door and clear part). k is a controller index.
#pragma once

#include <cstdint>

#include "data/controller_handle.h"

namespace Mod_TransferData {

// The door mode, or -1 when the read fails.
int32_t fnc_GetDoorMode(int k);
int32_t fnc_GetDoorMode(const device::ControllerHandle& c);
// 1 open, 0 closed (or a status outside 1 to 6), -1 when the read fails.
int32_t fnc_GetDoorSensor(int k);
int32_t fnc_GetDoorSensor(const device::ControllerHandle& c);
// The answer's "DoorSensor" value (0 when the answer lacks it), -1 when the general operation
// fails.
int32_t fnc_GetLockStatusXML(int k);
int32_t fnc_GetLockStatusXML(const device::ControllerHandle& c);
// Each shows the device error text in an untitled box when the controller could not be
// acquired or refused the clear.
void fnc_EventClear(int k);
void fnc_MemoryClear(int k);

}  // namespace Mod_TransferData
