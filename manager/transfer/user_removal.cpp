/*
 * Deletes one user from the controllers in turn and passes an event to route for each one where
 * the user was deleted or was not held. DeleteOn handles a single controller: it takes a hold,
 * tries the deletion and, when refused, asks whether the user is there at all. A controller that
 * fails goes into the returned list and the run carries on with the next.
 */
#include "transfer/user_removal.h"

#include <algorithm>

#include "config/wait.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "transfer/transfer_log.h"
#include "transfer/user_index.h"

namespace Mod_Database {

namespace {

// The log text for the last attempt spells out the number 4, so it has to change together with
// this.
constexpr int kAttempts = 4;
constexpr int kRetryDelayMs = 10;
enum class Outcome { Deleted, NotHeld, Failed };

Outcome DeleteOn(int k, int32_t number, const QString& userID, QString& error) {
    const QString routine = QStringLiteral("fnc_DeleteUserAllControllers");
    const QString who = QStringLiteral("user ") + userID;
    const int32_t machine = site::MachineNumber(k);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Taken anew on each pass and kept until the pass ends, the retry delay included. Failing
        // to get it ends the work on this controller without a retry.
        Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
        if (!held) {
            transfer::LogDeviceError(routine, k,
                                     who + QStringLiteral(" not deleted: did not enable "
                                                          "controller"));
            error = transfer::DeviceErrorText(k);
            return Outcome::Failed;
        }
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        if (element->DeleteEnrollData(machine, number)) return Outcome::Deleted;
        // Why the deletion failed; the look-up below replaces the device's last error.
        const QString refusal = transfer::DeviceErrorText(k);
        int32_t info[device::kUserInfoInts] = {};
        // Only the yes or no counts here; the contents of info are not used.
        const bool holds = element->GetUserInfo(machine, number, info);
        int32_t code = 0;
        if (!holds) element->GetLastError(machine, code);
        // The terminal itself refused: it does not hold the user. A link failure reports
        // another code and tells nothing about the user.
        if (!holds && code == device::kNotDone) return Outcome::NotHeld;
        if (attempt == kAttempts) {
            transfer::LogDeviceError(
                routine, k,
                who + (holds ? QStringLiteral(" still held after 4 deletions")
                             : QStringLiteral(" not deleted and not found missing after 4 "
                                              "attempts")));
            // The caller gets the deletion's own error, not that of the look-up after it.
            error = refusal;
            return Outcome::Failed;
        }
        Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
    }  // each attempt gives the controller back before the next
    return Outcome::Failed;
}

}  // namespace

std::vector<int> fnc_DeleteUserAllControllers(const QString& userID, EventRecord& event,
                                              const UserDeleteLevel& route, QStringList* errors) {
    // One event object serves the whole loop, so its name is put back for each controller;
    // otherwise "Not UserData" would carry over to the next one.
    const QString keptName = event.EventName;
    const int32_t number = transfer::WholeNumber(userID);
    std::vector<int> failed;
    const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) {
        event.EventPlace = site::Controllers().ControllerName[k];
        event.EventName = keptName;
        QString error;
        switch (DeleteOn(k, number, userID, error)) {
            case Outcome::Deleted:
                break;
            case Outcome::NotHeld:
                event.EventName = QStringLiteral("Not UserData");
                break;
            case Outcome::Failed:
                failed.push_back(k);
                if (errors) errors->push_back(error);
                // Continues the for loop, not the switch, so a failed controller sends no event.
                continue;
        }
        if (route) route(event);
    }
    return failed;
}

}  // namespace Mod_Database
