#include "data/mod_transferdata_door.h"

#include "config/message_box.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"

namespace Mod_TransferData {

namespace {

constexpr int32_t kDoorModeIndex = 2;

// The controller's element; the polling pass only calls these for controllers it created.
device::TRV9QPC* Element(int k) {
    return device::TRV9QPC1().Element(k);
}

// A clear runs over every ticked controller: its box says which one failed.
QString ForController(int k, const QString& text) {
    const site::ControllerTable& t = site::Controllers();
    return t.ControllerName[k] + QStringLiteral(" (ID ") + t.ID[k] + QStringLiteral("): ") + text;
}

}  // namespace

int32_t fnc_GetDoorMode(int k) {
    device::TRV9QPC* e = Element(k);
    int32_t value = 0;
    if (!e || !e->GetDeviceInfo(site::MachineNumber(k), kDoorModeIndex, value)) return -1;
    return value;
}

int32_t fnc_GetDoorSensor(int k) {
    device::TRV9QPC* e = Element(k);
    int32_t status = 0, value = 0;
    if (!e || !e->GetDoorStatus(site::MachineNumber(k), status, value)) return -1;
    return status == 2 || status == 4 || status == 6 ? 1 : 0;
}

int32_t fnc_GetLockStatusXML(int k) {
    device::TRV9QPC* e = Element(k);
    if (!e) return -1;
    const int32_t machine = site::MachineNumber(k);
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
    const int32_t machine = site::MachineNumber(k);
    // The reason of the first failure: a later success would leave "OK" as the last error.
    QString reason;
    bool failed = false;
    for (auto clear :
         {&device::TRV9QPC::EmptySuperLogData, &device::TRV9QPC::EmptyGeneralLogData}) {
        if ((Element(k)->*clear)(machine)) continue;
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
    if (!Element(k)->ClearKeeperData(site::MachineNumber(k)))
        ShowMessage(ForController(k, Mod_TQ7000::fnc_GetLastErrorText(k)));
}

}  // namespace Mod_TransferData
