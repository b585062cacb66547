#include "shell/program_jobs.h"

#include "engine/event_engine.h"
#include "integration/member_autosend.h"
#include "integration/mod_process.h"
#include "transfer/retired_users.h"

namespace shell {

void ProgramJobs::fnc_DeleteRetiredUsers(EventEngine& engine, const QDateTime& pass_end) {
    Mod_Database::fnc_RetiredUsersAfterPass(pass_end, engine.Event(), [&engine](EventRecord&) {
        engine.Router().SystemEvent_UserDeleteLevel();
    });
}

void ProgramJobs::fnc_tb_door_view(EventEngine& engine) {
    Mod_Process::fnc_tb_door_view(engine);
}

void ProgramJobs::fnc_quenbydoor(EventEngine& engine) {
    Mod_Process::fnc_quenbydoor(engine);
}

void ProgramJobs::fnc_restartall() {
    Mod_Process::fnc_restartall();
}

void ProgramJobs::fnc_hospital_01(EventEngine& engine) {
    Mod_Process::fnc_hospital_01(engine);
}

}  // namespace shell
