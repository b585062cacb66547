// The program's after-pass jobs: the retired-user job on its once-a-day schedule, its removals
// routed as user-delete events of the engine.
#pragma once

#include "engine/after_pass_jobs.h"

namespace shell {

class ProgramJobs : public AfterPassJobs {
  public:
    void fnc_DeleteRetiredUsers(EventEngine& engine, const QDateTime& pass_end) override;
    // The member auto-send, with the main window's engine.
    void fnc_hospital_01() override;
};

}  // namespace shell
