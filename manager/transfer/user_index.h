// A user's place in the user table and its number at the controllers.
#pragma once

#include <QString>
#include <cstdint>

namespace transfer {

// The position 1 to UserTableCount whose UserID equals userID exactly; 0 when none.
int FindUser(const QString& userID);

// The text's leading number, rounded to a 32-bit integer; 0 when there is none or it is too
// large. The controller's user number is this of the UserID.
int32_t WholeNumber(const QString& text);

}  // namespace transfer
