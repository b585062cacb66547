// The jobs that run after a polling pass: the retired-user job, the site integration jobs and
// the daily restart. This base does nothing; the program plugs its jobs in by overriding.
// A method is here only because the polling pass calls it.
#pragma once

#include <QDateTime>

class EventEngine;

class AfterPassJobs {
  public:
    virtual ~AfterPassJobs() = default;

    // After every pass, with the engine whose event and routing it uses; the job keeps its own
    // schedule.
    virtual void fnc_DeleteRetiredUsers(EventEngine& /*engine*/, const QDateTime& /*pass_end*/) {}
    // Site integration jobs, as INTER positions 5, 7 and 8 ask, routing their events through
    // the engine.
    virtual void fnc_tb_door_view(EventEngine& /*engine*/) {}
    virtual void fnc_quenbydoor(EventEngine& /*engine*/) {}
    virtual void fnc_hospital_01(EventEngine& /*engine*/) {}
    // The daily restart of every controller ([OTHERS] STARTTIME).
    virtual void fnc_restartall() {}
};

// One shared instance that does nothing.
AfterPassJobs& NoAfterPassJobs();
