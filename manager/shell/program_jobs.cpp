/*
 * Forwards the after-pass jobs to the modules that do the work, handing the engine on where a job
 * needs it. Only the retired-user job adds something: a callback that routes its removals through
 * RouteUserDeleteEvent.
 */
#include "shell/program_jobs.h"

#include "config/error_log.h"
#include "engine/event_engine.h"
#include "engine/event_history.h"
#include "integration/member_autosend.h"
#include "integration/mod_process.h"
#include "transfer/retired_users.h"

namespace shell {

void RouteUserDeleteEvent(EventEngine& engine, const QString& position) {
    try {
        // Only a HistoryError is absorbed here; another exception type still reaches the caller.
        engine.Router().SystemEvent_UserDeleteLevel();
    } catch (const engine::HistoryError& ex) {
        mdl_function::fnc_ErrorLog(
            {0, QString::fromStdString(ex.what()), QStringLiteral("Portora_DUZE")}, position);
    }
}

void ProgramJobs::fnc_DeleteRetiredUsers(EventEngine& engine, const QDateTime& pass_end) {
    // The job works on the engine's own event record, so the callback can ignore its argument and
    // route through the engine.
    Mod_Database::fnc_RetiredUsersAfterPass(pass_end, engine.Event(), [&engine](EventRecord&) {
        RouteUserDeleteEvent(engine, QStringLiteral("F_MainScreen - fnc_DeleteRetiredUsers_err"));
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
