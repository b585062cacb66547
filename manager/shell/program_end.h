// Ending the program at once: no window handler and no further step runs. Callers return
// right after the call, since a test's replacement returns.
#pragma once

#include <functional>

namespace shell {

void EndProgram(int code);

using ProgramEnder = std::function<void(int code)>;
// Replaces the ending (null: the real one) and returns the previous replacement.
ProgramEnder SetProgramEnd(ProgramEnder ender);

}  // namespace shell
