// Users without a granted access for a number of days: their last granted access read from the
// history, and the removal of one of them from every controller and the database.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace history {

// The result of a user without a granted access in the period.
inline constexpr char16_t kIdleResult[] = u"기간미사용자";

struct UserLastAccess {
    QString user_id, name, department;
    QString place, date, time;  // "-----" while none was found
    QString result;             // kIdleResult, or empty when the user passed a door
};

struct LastAccessRead {
    std::vector<UserLastAccess> users;  // users 1 to count of the user table
    int days_read = 0;                  // day files found
    bool ok = true;  // false: the history could not be read whole, and `users` proves nothing
    QString error;
};

// The last granted access of every user from `today` - period to `today`, both included.
// `step` is called after each day file, or each table row.
LastAccessRead ReadLastAccess(int period, const QDate& today,
                              const std::function<void()>& step = {});

struct ControllerRemoval {
    bool done = false;            // every controller visited
    int failed_at = 0;            // the controller that stopped it, when not done
    std::vector<int> deleted_on;  // controllers that held the user and deleted it
};

// Deletes user number `number` from controllers 1 to count in turn, acquiring each one for
// each attempt and giving it back on every path. A controller that answers that it does not
// hold the user is done without an event; `deleted(k)` is called for each that deleted it.
// The first controller not acquired, or refusing four times, stops the removal.
ControllerRemoval RemoveFromControllers(int32_t number, const std::function<void(int)>& deleted,
                                        const std::function<void()>& step = {});

}  // namespace history
