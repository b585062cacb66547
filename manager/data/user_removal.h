// A user deleted on every controller, one event per controller.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "config/event_record.h"

namespace Mod_Database {

// The main window's SystemEvent_UserDeleteLevel, given the event to list, store and show.
using UserDeleteLevel = std::function<void(EventRecord&)>;

// The caller fills `event` for a user deletion (all but EventPlace). For each controller 1 to
// ControllerCount: EventPlace is its name, and the event is routed with the caller's
// EventName when the deletion succeeds, or with "Not UserData" when the controller answers
// that it does not hold the user. Returns the controllers that did neither (not acquired, or
// still holding the user, or not answering, after 4 attempts); each is in the error log, and
// its device error text in `errors` when given, in the same order.
std::vector<int> fnc_DeleteUserAllControllers(const QString& userID, EventRecord& event,
                                              const UserDeleteLevel& route,
                                              QStringList* errors = nullptr);

}  // namespace Mod_Database
