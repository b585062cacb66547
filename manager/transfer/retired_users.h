// The retired-user job: users whose RetiredDay lies before today removed from the controllers,
// the user table and the database, as [OTHERS] RetiredDeleteController and
// RetiredDeleteDatabase say.
#pragma once

#include <QDate>
#include <QDateTime>

#include "config/event_record.h"
#include "data/user_removal.h"

namespace Mod_Database {

// One run at `now`. With both switches on, a user's row is deleted only when every controller
// confirmed the removal; otherwise the user stays for the next run. The last master who can log
// in stays everywhere, in the database (as Member holds it) and on the controllers, with one
// entry in the error log a run; with the database left alone that is the last retired such
// master in table order, when every one is retired.
void fnc_DeleteRetiredUsers(const QDateTime& now, EventRecord& event, const UserDeleteLevel& route);

// When the job is due: at the first polling pass that ends on a calendar day it has not run
// on yet (the first pass after start-up included), so once a day whatever the pass timing.
class RetiredUsersSchedule {
  public:
    // True, and the day marked as run, when a pass ending at `passEnd` should run the job.
    bool Due(const QDateTime& passEnd);

  private:
    QDate lastRun_;
};

// The program-wide schedule of the polling timer.
RetiredUsersSchedule& RetiredSchedule();

// Called after each polling pass: runs the job when the schedule says so; true when it ran.
bool fnc_RetiredUsersAfterPass(const QDateTime& passEnd, EventRecord& event,
                               const UserDeleteLevel& route,
                               RetiredUsersSchedule& schedule = RetiredSchedule());

}  // namespace Mod_Database
