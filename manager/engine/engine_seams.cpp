// The do-nothing instances of the engine's seams.
#include "engine/after_pass_jobs.h"
#include "engine/event_panels.h"
#include "engine/state_panel.h"

// Each of the three instances here is built on its first call and then shared by all callers.
EventPanels& NoEventPanels() {
    static EventPanels panels;
    return panels;
}

AfterPassJobs& NoAfterPassJobs() {
    static AfterPassJobs jobs;
    return jobs;
}

StatePanel& NoStatePanel() {
    static StatePanel panel;
    return panel;
}
