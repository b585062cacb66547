#include "data/mod_transferdata_door.h"

#include "config/message_box.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"

namespace Mod_TransferData {

namespace {

constexpr int32_t kDoorModeIndex = 2;

// A clear runs over every ticked controller: its box says which one failed.
QString ForController(int k, const QString& text) {
    const site::ControllerTable& t = site::Controllers();
    return t.ControllerName[k] + QStringLiteral(" (ID ") + t.ID[k] + QStringLiteral("): ") + text;
}

}  // namespace

int32_t fnc_GetDoorMode(int k) {
    return fnc_GetDoorMode(device::Resolve(k));
}

int32_t fnc_GetDoorMode(const device::ControllerHandle& c) {
    int32_t value = 0;
    if (!c.element || !c.element->GetDeviceInfo(c.machine, kDoorModeIndex, value)) return -1;
    return value;
}

int32_t fnc_GetDoorSensor(int k) {
    return fnc_GetDoorSensor(device::Resolve(k));
}

int32_t fnc_GetDoorSensor(const device::ControllerHandle& c) {
    int32_t status = 0, value = 0;
    if (!c.element || !c.element->GetDoorStatus(c.machine, status, value)) return -1;
    return status == 2 || status == 4 || status == 6 ? 1 : 0;
}

int32_t fnc_GetLockStatusXML(int k) {
    return fnc_GetLockStatusXML(device::Resolve(k));
}

int32_t fnc_GetLockStatusXML(const device::ControllerHandle& c) {
    device::TRV9QPC* e = c.element;
    if (!e) return -1;
    const int32_t machine = c.machine;
    QString request;
    e->XML_AddString(request, "REQUEST", "GetLockStatus");
    e->XML_AddString(request, "MSGTYPE", "request");
    e->XML_AddInt(request, "MachineID", machine);
    // A failed read must not show the door as closed.
    if (!e->GeneralOperationXML(machine, request)) return -1;
    return e->XML_ParseInt(request, "DoorSensor");
}

void fnc_EventClear(int k) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    // Not cleared is said whatever the reason, or the operator takes it for done.
    if (!held) {
        ShowMessage(ForController(k, Mod_TQ7000::FailureText(k)));
        return;
    }
    // Held: its element exists.
    const device::ControllerHandle c = device::Resolve(k);
    // The reason of the first failure: a later success would leave "OK" as the last error.
    QString reason;
    bool failed = false;
    for (auto clear :
         {&device::TRV9QPC::EmptySuperLogData, &device::TRV9QPC::EmptyGeneralLogData}) {
        if ((c.element->*clear)(c.machine)) continue;
        if (!failed) reason = Mod_TQ7000::fnc_GetLastErrorText(k);
        failed = true;
    }
    if (failed) ShowMessage(ForController(k, reason));
}

void fnc_MemoryClear(int k) {
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held) {
        ShowMessage(ForController(k, Mod_TQ7000::FailureText(k)));
        return;
    }
    const device::ControllerHandle c = device::Resolve(k);
    if (!c.element->ClearKeeperData(c.machine))
        ShowMessage(ForController(k, Mod_TQ7000::fnc_GetLastErrorText(k)));
}

}  // namespace Mod_TransferData
