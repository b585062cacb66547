/*
 * Deletes one user on the controllers in turn and reports each result as an event or a failure.
 * DeleteOn handles one controller: it tries the deletion, and after a refusal looks the user up to
 * tell "not held" from a real failure. fnc_DeleteUserAllControllers turns that outcome into a
 * routed event or an entry in the returned list, so a controller that fails does not stop the
 * rest.
 */
#include "data/user_removal.h"

#include <algorithm>

#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "data/transfer_log.h"

namespace Mod_Database {

namespace {

// The log texts in DeleteOn spell out this 4, so change them together.
constexpr int kAttempts = 4;
enum class Outcome { Deleted, NotHeld, Failed };

Outcome DeleteOn(const device::ControllerHandle& c, int32_t number, const QString& userID,
                 QString& error) {
    const QString routine = QStringLiteral("fnc_DeleteUserAllControllers");
    const QString who = QStringLiteral("user ") + userID;
    const int k = c.index;
    const int32_t machine = c.machine;
    bool notHeld = false;
    bool holds = false;
    QString refusal;
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Later);
    // Each attempt gives the controller back before the next.
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(held, kAttempts,
                                    [&](device::TRV9QPC& element) {
                                        if (element.DeleteEnrollData(machine, number)) return true;
                                        // Why the deletion failed; the look-up below replaces the
                                        // device's last error.
                                        refusal = DeviceErrorForLog(k);
                                        int32_t info[device::kUserInfoInts] = {};
                                        holds = element.GetUserInfo(machine, number, info);
                                        int32_t code = 0;
                                        // A failed look-up alone does not prove that the user is
                                        // missing: only kNotDone counts as not held, and another
                                        // code leaves the attempt failed.
                                        if (!holds) element.GetLastError(machine, code);
                                        notHeld = !holds && code == device::kNotDone;
                                        return notHeld;
                                    },
                                    {.release_each = true});
    if (tried == Mod_TQ7000::Tried::NotAcquired) {
        LogDeviceError(routine, k,
                       who + QStringLiteral(" not deleted: did not enable "
                                            "controller"));
        error = DeviceErrorForLog(k);
        return Outcome::Failed;
    }
    if (tried == Mod_TQ7000::Tried::Failed) {
        LogDeviceError(routine, k,
                       who + (holds ? QStringLiteral(" still held after 4 deletions")
                                    : QStringLiteral(" not deleted and not found missing after 4 "
                                                     "attempts")));
        // The caller gets the reason of the last refused deletion, which the look-up after it
        // would have replaced.
        error = refusal;
        return Outcome::Failed;
    }
    // notHeld is true only when the final attempt set it, since a true value ends the attempts.
    return notHeld ? Outcome::NotHeld : Outcome::Deleted;
}

}  // namespace

std::vector<int> fnc_DeleteUserAllControllers(const QString& userID, EventRecord& event,
                                              const UserDeleteLevel& route, QStringList* errors) {
    // The event is reused, so "Not UserData" from controller 1 would otherwise stay on the event
    // of controller 2.
    const QString keptName = event.EventName;
    const int32_t number = NumberText::WholeNumber(userID);
    std::vector<int> failed;
    const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) {
        const device::ControllerHandle c = device::Resolve(k);
        event.EventPlace = c.name;
        event.EventName = keptName;
        QString error;
        switch (DeleteOn(c, number, userID, error)) {
            case Outcome::Deleted:
                break;
            case Outcome::NotHeld:
                event.EventName = QStringLiteral("Not UserData");
                break;
            case Outcome::Failed:
                failed.push_back(k);
                if (errors) errors->push_back(error);
                // Goes on with the next controller, past the route call, so a failed controller
                // routes no event.
                continue;
        }
        if (route) route(event);
    }
    return failed;
}

}  // namespace Mod_Database
