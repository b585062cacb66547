// The windows, jobs and site services plugged into the engine's and the main window's seams,
// and handed to the windows that ask the site. The program's own are set from the start;
// tests put recording ones in their place.
#pragma once

#include "data/site_link.h"
#include "engine/after_pass_jobs.h"
#include "engine/event_panels.h"
#include "shell/main_screen_steps.h"

namespace shell {

struct ProgramSeams {
    EventPanels* panels = nullptr;
    AfterPassJobs* jobs = nullptr;
    MainScreenSteps* steps = nullptr;
    SiteLink* site = nullptr;
};

// What the next main window and start-up window use.
ProgramSeams& Seams();
// Back to the program's own.
void ResetSeams();

}  // namespace shell
