// The program keeps its tables, switches and seams in program-wide statics; tests run many
// cases in one process, so each case starts from these defaults.
#pragma once

namespace managertest {

// Settings, site and user tables, run switches, the shell's values and seams, the retired-user
// schedule, the dialog answering and the language table back to their start-of-run defaults.
void ResetProgramState();

}  // namespace managertest
