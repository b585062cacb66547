#include "shell/program_seams.h"

#include "shell/program_jobs.h"
#include "shell/program_panels.h"
#include "shell/program_steps.h"

namespace shell {

namespace {

ProgramSeams Own() {
    static ProgramJobs jobs;
    static ProgramSteps steps;
    static ProgramPanels panels(steps);
    return {&panels, &jobs, &steps};
}

}  // namespace

ProgramSeams& Seams() {
    static ProgramSeams seams = Own();
    return seams;
}

void ResetSeams() {
    Seams() = Own();
}

}  // namespace shell
