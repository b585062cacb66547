#include "shell/program_jobs.h"

#include "engine/event_engine.h"
#include "transfer/retired_users.h"

namespace shell {

void ProgramJobs::fnc_DeleteRetiredUsers(EventEngine& engine, const QDateTime& pass_end) {
    Mod_Database::fnc_RetiredUsersAfterPass(pass_end, engine.Event(), [&engine](EventRecord&) {
        engine.Router().SystemEvent_UserDeleteLevel();
    });
}

}  // namespace shell
