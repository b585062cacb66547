#include "transfer/retired_users.h"

#include <QStringList>

#include "config/program_values.h"
#include "config/setup_config.h"
#include "data/login_masters.h"
#include "data/mod_database.h"
#include "data/transfer_log.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "engine/system_event.h"

namespace Mod_Database {

namespace {

EventRecord DeletionEvent(int i, const QDateTime& now) {
    const members::UserTable& t = members::Users();
    const QString id = FormatDigits(t.UserID[i], 8);
    return engine::SystemEvent(
        now, {.name = QStringLiteral("UserDelete"),
              .user_id = id,
              .user_name = t.DisplayName[i],
              .user_dept = t.Department[i],
              .desc = QStringLiteral("by PC (") + id + u':' + t.DisplayName[i] + u')'});
}

// The master who can log in that the job keeps while it deletes from the database: the last one
// there. Member decides: another program copy may have deleted the other masters.
bool KeptMaster(const members::UserTable& t, int i) {
    if (!members::CanLogInAsMaster(t, i)) return false;
    QSqlDatabase db = MainConnection();
    return members::IsLastLoginMaster(t, i) || members::IsStoredLastLoginMaster(db, t.UserID[i]);
}

QString ControllerList(const std::vector<int>& failed) {
    QStringList names;
    for (int k : failed) names << ControllerText(k);
    return names.join(QStringLiteral(", "));
}

}  // namespace

void fnc_DeleteRetiredUsers(const QDateTime& now, EventRecord& event,
                            const UserDeleteLevel& route) {
    const bool fromControllers = Setup().RetiredDeleteController == 1;
    const bool fromDatabase = Setup().RetiredDeleteDatabase == 1;
    if (!fromControllers && !fromDatabase) return;
    const QDate today = now.date();
    members::UserTable& t = members::Users();
    int i = 1;
    while (i <= t.UserTableCount) {
        if (!members::IsRetired(t.RetiredDay[i], today)) {
            ++i;
            continue;
        }
        const QString userID = t.UserID[i];
        // Kept on the controllers as well as in the database, so that they and the table agree
        // and a master can still open a terminal's menu. With the database left alone nobody is
        // locked out of the program, so a retired master loses his doors like anybody else.
        if (fromDatabase && KeptMaster(t, i)) {
            LogError(QStringLiteral("fnc_DeleteRetiredUsers"),
                     QStringLiteral("retired ") + members::LastMasterKeptText(userID));
            ++i;
            continue;
        }
        bool removedEverywhere = true;
        if (fromControllers) {
            event = DeletionEvent(i, now);
            const std::vector<int> failed = fnc_DeleteUserAllControllers(userID, event, route);
            removedEverywhere = failed.empty();
            if (!removedEverywhere && fromDatabase)
                LogError(QStringLiteral("fnc_DeleteRetiredUsers"),
                         QStringLiteral("retired user ") + userID +
                             QStringLiteral(" kept in the database until the next "
                                            "run: not removed from ") +
                             ControllerList(failed));
            // Window events ran meanwhile and may have moved the user.
            if (i > t.UserTableCount || t.UserID[i] != userID) {
                const int moved = members::FindUser(userID);
                if (moved == 0) continue;
                i = moved;
            }
        }
        if (fromDatabase && removedEverywhere && fnc_DeleteUser(i)) continue;
        ++i;
    }
}

bool RetiredUsersSchedule::Due(const QDateTime& passEnd) {
    const QDate day = passEnd.date();
    if (!day.isValid() || day == lastRun_) return false;
    lastRun_ = day;
    return true;
}

RetiredUsersSchedule& RetiredSchedule() {
    static RetiredUsersSchedule schedule;
    return schedule;
}

namespace {
const program_values::OnReset kScheduleReset([] { RetiredSchedule() = {}; });
}  // namespace

bool fnc_RetiredUsersAfterPass(const QDateTime& passEnd, EventRecord& event,
                               const UserDeleteLevel& route, RetiredUsersSchedule& schedule) {
    if (!schedule.Due(passEnd)) return false;
    fnc_DeleteRetiredUsers(passEnd, event, route);
    return true;
}

}  // namespace Mod_Database
