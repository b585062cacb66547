// Work on untrusted input done in a short-lived child process, so that a fault in a third-party
// parser cannot take the program down: the child's memory and time are bounded and its answer
// comes back through a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/fd_io.h"

namespace platform {

struct ChildLimits {
    int time_ms = 5000;
    int64_t memory_bytes = 512LL * 1024 * 1024;  // beyond what the program already maps
    size_t reply_bytes = 64 * 1024 * 1024;
    bool quiet = false;  // the child's error output goes nowhere (a library's own chatter)
};

struct ChildReply {
    enum End { Done, NotStarted, Failed, TimedOut, TooLong };
    End end = NotStarted;
    std::string bytes;  // what the child wrote, whole only when `end` is Done
};

// Runs `work` in a forked child with the limits; `work` writes its answer to the descriptor
// (WriteAll) and returns whether it finished. The child shares the program's memory as it was
// at the fork but none of its other threads, so `work` must keep to plain C libraries and
// POSIX calls: no Qt, no lock another thread may have held.
ChildReply RunInChild(const std::function<bool(int fd)>& work, const ChildLimits& limits = {});

// A text for a log line: why the child gave no answer.
const char* ChildEndText(ChildReply::End end);

}  // namespace platform
