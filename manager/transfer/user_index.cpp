/*
 * Finds a user's position in the user table and turns the leading number of a text into 32 bits.
 */
#include "transfer/user_index.h"

#include <algorithm>
#include <limits>
#include <span>

#include "config/mod_generalfun.h"
#include "config/number_text.h"
#include "data/user_table.h"

namespace transfer {

int FindUser(const QString& userID) {
    const users::UserTable& t = users::Users();
    // Element 0 is not searched, so 5 strings give at most 4 users; taking the smaller count keeps
    // the span inside the list.
    const int count = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    if (count < 1) return 0;
    return Mod_GeneralFun::fnc_FindUserIndex(
        std::span<const QString>(t.UserID).subspan(1, static_cast<size_t>(count)), userID);
}

int32_t WholeNumber(const QString& text) {
    return NumberText::Round(NumberText::Val(text.toStdString()),
                             std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max())
        .value_or(0);
}

}  // namespace transfer
