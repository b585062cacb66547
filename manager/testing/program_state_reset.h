// The program keeps its tables, switches and seams in program-wide statics; tests run many
// cases in one process, so each case starts from these defaults. Each value registers its own
// reset where it is defined (config/program_values.h).
#pragma once

namespace managertest {

// Every program-wide value linked into the test back to its start-of-run default.
void ResetProgramState();

}  // namespace managertest
