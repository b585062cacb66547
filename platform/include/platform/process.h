// Starting programs without a shell, and ending only the processes that this program started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts `program` (a path; no shell, no PATH search) with the arguments and remembers it.
// Returns its process id, or -1 when it could not be started.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args);
// The same, the program running in `working_folder`.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_folder);

// Ends every process started by StartProcess whose program file name (without folder) equals
// `name` and that still runs: a polite signal first, then, after grace_ms, a forced one.
// Processes of that name that this program did not start are never touched.
// Returns how many it ended.
int EndStartedProcesses(const std::string& name, int grace_ms);

// True while a process started by StartProcess runs.
bool StartedProcessRunning(pid_t pid);

}  // namespace platform
