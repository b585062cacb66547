// The program's after-pass jobs: the retired-user job on its once-a-day schedule, its removals
// routed as user-delete events of the engine; the site jobs of Mod_Process and the daily
// restart.
#pragma once

#include "engine/after_pass_jobs.h"

class QString;

namespace shell {

// Routes the engine's current event as a user deletion. A day file that cannot be written
// loses this line, logged at `position`, rather than ending the program from a window event
// or a pass's jobs.
void RouteUserDeleteEvent(EventEngine& engine, const QString& position);

class ProgramJobs : public AfterPassJobs {
  public:
    void fnc_DeleteRetiredUsers(EventEngine& engine, const QDateTime& pass_end) override;
    void fnc_tb_door_view(EventEngine& engine) override;
    void fnc_quenbydoor(EventEngine& engine) override;
    void fnc_hospital_01(EventEngine& engine) override;
    void fnc_restartall() override;
};

}  // namespace shell
