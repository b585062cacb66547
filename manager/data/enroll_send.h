// One user sent to one controller with card, fingers and user info (Mod_Database). k is the
// controller's position (1 to ControllerCount), userID the user's UserID text.
#pragma once

#include <QString>
#include <optional>

#include "data/enroll_record_builder.h"

namespace Mod_Database {

// What one send came to; when not sent, why (the controller's device error text).
struct SendOutcome {
    bool sent = false;
    QString error;
};

// Shows nothing: a user not in the table is not sent; a card that cannot be encoded or a
// template file that does not check is left out of the record, and that, an unacquirable
// controller and four failed sends go to the error log.
SendOutcome fnc_SendEnrollUser(int k, const QString& userID);

// fnc_SendEnrollUser in two steps, so that a user sent to several controllers is built once:
// the record (nullopt for a user not in the table; what it goes without is in the error log),
// then its send to controller k.
std::optional<enrolment::Built> BuildEnrollUser(const QString& userID);
SendOutcome SendEnrollUser(int k, const QString& userID,
                           const std::optional<enrolment::Built>& user);

}  // namespace Mod_Database
