// The jobs that run after a polling pass: the retired-user job, the site integration jobs and
// the daily restart; and the site integration's copy of a user the editor saved or deletes.
// This base does nothing; the program plugs its jobs in by overriding.
#pragma once

#include <QDateTime>
#include <cstdint>

class EventEngine;

class AfterPassJobs {
  public:
    virtual ~AfterPassJobs() = default;

    // After every pass, with the engine whose event and routing it uses; the job keeps its own
    // schedule.
    virtual void fnc_DeleteRetiredUsers(EventEngine& /*engine*/, const QDateTime& /*pass_end*/) {}
    // Site integration jobs, as INTER positions 5, 7 and 8 ask; the first two route their
    // events through the engine.
    virtual void fnc_tb_door_view(EventEngine& /*engine*/) {}
    virtual void fnc_quenbydoor(EventEngine& /*engine*/) {}
    virtual void fnc_hospital_01() {}
    // The user at `index` of UserTable into the site's enrolment view: mode 1 new, 0 edited,
    // 2 about to be deleted. Failures go to the error log, never to a box.
    virtual void fnc_quenbysave(int16_t /*mode*/, int16_t /*index*/) {}
    // The daily restart of every controller ([OTHERS] STARTTIME).
    virtual void fnc_restartall() {}
};

// One shared instance that does nothing.
AfterPassJobs& NoAfterPassJobs();
