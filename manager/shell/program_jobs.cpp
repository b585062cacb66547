#include "shell/program_jobs.h"

#include "engine/event_engine.h"
#include "integration/member_autosend.h"
#include "shell/f_mainscreen.h"
#include "shell/session.h"
#include "transfer/retired_users.h"

namespace shell {

void ProgramJobs::fnc_DeleteRetiredUsers(EventEngine& engine, const QDateTime& pass_end) {
    Mod_Database::fnc_RetiredUsersAfterPass(pass_end, engine.Event(), [&engine](EventRecord&) {
        engine.Router().SystemEvent_UserDeleteLevel();
    });
}

void ProgramJobs::fnc_hospital_01() {
    if (F_MainScreen* window = MainScreen()) Mod_Process::fnc_hospital_01(window->Engine());
}

}  // namespace shell
