/*
 * Finds the last granted access of each user in a period, and deletes one user from the
 * controllers. ReadLastAccess starts with everyone marked idle and lets each granted record
 * overwrite its user's entry, so the record handed over last stands and records must come oldest
 * first. RemoveFromControllers visits the controllers by rising number and stops at the first that
 * does not settle the deletion. Both return their failures in the result and show no message
 * themselves.
 */
#include "history/idle_users.h"

#include <algorithm>

#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "engine/history_reader.h"

namespace history {

namespace {

constexpr int kAttempts = 4;
// The first wait comes before each controller, the second is the pause between attempts on the
// same one.
constexpr int kFirstWaitMs = 5, kRetryWaitMs = 100;

}  // namespace

LastAccessRead ReadLastAccess(int period, const QDate& today, const std::function<void()>& step) {
    LastAccessRead read;
    const members::UserTable& t = members::Users();
    // Slot 0 of the table holds no user, so the highest usable index is the size less one: 101
    // slots allow 100 users, whatever UserTableCount says.
    const int count = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    const QString none = QStringLiteral("-----");
    // An empty UserID gives a count of -1, which as size_t would ask for an enormous reserve.
    read.users.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 1; i <= count; ++i) {
        // User i lands at position i - 1; apply relies on this.
        read.users.push_back({t.UserID[i], t.DisplayName[i], t.Department[i], none, none, none,
                              QString::fromUtf16(kIdleResult)});
    }
    const members::UserIndex index(t);

    // Overwrites the user's entry with this record and clears the idle mark. Records of users not
    // in the table are dropped.
    const auto apply = [&](const engine::HistoryFields& line, const QString& date) {
        const int i = index.Find(QString::fromUtf8(line.field[engine::kHistUserID]));
        if (i == 0) return;
        const engine::HistoryDecoder text(line);
        UserLastAccess& u = read.users[static_cast<size_t>(i - 1)];
        u.place = text(line.field[engine::kHistPlace]);
        u.date = date;
        u.time = text(line.field[engine::kHistTime]);
        u.result.clear();
    };
    // With a period of 30 and today 2024-03-31, the first day is 2024-03-01, which makes 31 days.
    const QDate first = today.addDays(-period);
    if (Setup().DatabaseType != 0) {
        read.ok = engine::QueryHistoryRows(
            first, today, {{engine::kHistName, {QStringLiteral("Granted")}}},
            [&](const engine::HistoryFields& row) {
                apply(row, QString::fromUtf8(row.field[engine::kHistDate]));
                if (step) step();
                return true;
            },
            &read.error);
        return read;
    }
    // Goes from the oldest day to today, so that a later access replaces an earlier one.
    for (QDate day = first; day <= today; day = day.addDays(1)) {
        const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
        const engine::DayFileRead r =
            engine::ReadHistoryFile(day, [&](const engine::HistoryFields& line) {
                // Too short to name a user: passed over.
                if (line.count < 6 || line.field[engine::kHistName] != "Granted") return;
                apply(line, date);
            });
        if (r == engine::DayFileRead::Unreadable) {
            // A day that cannot be read could hold any user's last access: nobody may be
            // called idle on what is left.
            read.ok = false;
            read.error = QStringLiteral("cannot read the history of ") + date;
            return read;
        }
        // Only files really read are counted; a day with any answer but Unreadable still moves the
        // progress on.
        if (r == engine::DayFileRead::Read) ++read.days_read;
        if (step) step();
    }
    return read;
}

ControllerRemoval RemoveFromControllers(int32_t number, const std::function<void(int)>& deleted,
                                        const std::function<void()>& step) {
    ControllerRemoval removal;
    const int count =
        std::clamp<int>(site::Controllers().ControllerCount, 0, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) {
        const int32_t machine = site::MachineNumber(k);
        // Done alone does not mean deleted: it also covers a controller that does not hold the
        // user. This flag keeps the two apart.
        bool removed = false;
        Mod_GeneralFun::fnc_Delay(kFirstWaitMs);
        // Each attempt gives the controller back; one not acquired is not tried again.
        const Mod_TQ7000::Tried tried = Mod_TQ7000::TryOnController(
            k, kAttempts,
            [&](device::TRV9QPC& control) {
                if (control.DeleteEnrollData(machine, number) != device::False) {
                    removed = true;
                    return true;
                }
                // Only this call's own answer tells that the user is not there; a failed
                // look-up or another code says nothing about him.
                int32_t code = 0;
                return control.GetLastError(machine, code) != device::False &&
                       code == device::kNotDone;
            },
            {.pause_ms = kRetryWaitMs, .release_each = true});
        // With controller 1 deleting, 2 not holding the user and 3 failing, the result is
        // deleted_on {1}, failed_at 3 and done false.
        if (tried != Mod_TQ7000::Tried::Done) {
            removal.failed_at = k;
            return removal;
        }
        if (removed) {
            removal.deleted_on.push_back(k);
            if (deleted) deleted(k);
        }
        if (step) step();
    }
    // With no controllers the loop is skipped and the removal counts as done, so the caller goes
    // on to the database.
    removal.done = true;
    return removal;
}

}  // namespace history
