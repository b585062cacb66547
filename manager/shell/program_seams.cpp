/*
 * Holds the one set of pointers through which the engine and the windows reach the program's
 * panels, jobs, steps and site link. The objects are function statics, so a reset restores the
 * pointers but keeps the objects and their state.
 */
#include "shell/program_seams.h"

#include "config/program_values.h"
#include "integration/site_database_link.h"
#include "shell/f_mainscreen.h"
#include "shell/program_jobs.h"
#include "shell/program_panels.h"
#include "shell/program_steps.h"
#include "shell/session.h"

namespace shell {

namespace {

ProgramSeams Own() {
    static ProgramJobs jobs;
    static ProgramSteps steps;
    // The panels keep a reference to steps, which must therefore be constructed first.
    static ProgramPanels panels(steps);
    // The mobile-card job routes its events through the main window's engine.
    static Mod_Process::SiteDatabaseLink site([]() -> EventEngine* {
        // Looked up at each call, so a replaced main window is followed.
        F_MainScreen* window = MainScreen();
        return window ? &window->Engine() : nullptr;
    });
    return {&panels, &jobs, &steps, &site};
}

}  // namespace

ProgramSeams& Seams() {
    static ProgramSeams seams = Own();
    return seams;
}

void ResetSeams() {
    Seams() = Own();
}

namespace {
const program_values::OnReset kSeamsReset([] { ResetSeams(); });
}  // namespace

}  // namespace shell
