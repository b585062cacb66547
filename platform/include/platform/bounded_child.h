// Work on untrusted input done in a short-lived child process, so that a fault in a third-party
// parser cannot take the program down: the child's memory and time are bounded and its answer
// comes back through a pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/fd_io.h"

namespace platform {

struct ChildLimits {
    // The child's own time: the wall clock less what it waited for a processor, so a busy
    // machine does not cut short work that takes this long on an idle one. The kernel also ends
    // the child past as much CPU time, and the wall clock past kWallTimesOwn times it.
    int time_ms = 5000;
    int64_t memory_bytes = 512LL * 1024 * 1024;  // beyond what the program already maps
    size_t reply_bytes = 64 * 1024 * 1024;
    bool quiet = false;  // the child's error output goes nowhere (a library's own chatter)
};

// However busy the machine, a child is ended this many times its time on the wall clock.
constexpr int kWallTimesOwn = 20;

struct ChildReply {
    enum End { Done, NotStarted, Failed, TimedOut, TooLong };
    End end = NotStarted;
    int error = 0;      // errno of the pipe or the fork when NotStarted
    std::string bytes;  // what the child wrote, whole only when `end` is Done
};

// A child started by StartChild, until its answer is read by Wait. Whoever holds it may wait on
// any thread; dropped unread, the child is ended and reaped.
class StartedChild {
  public:
    StartedChild() = default;
    StartedChild(StartedChild&& other) noexcept;
    StartedChild& operator=(StartedChild&& other) noexcept;
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;
    ~StartedChild();

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The read end of the child's pipe: end of file once the child is gone.
    int Fd() const { return fd_; }
    // Reads the answer until the child closes its pipe or its time is up, then reaps it.
    ChildReply Wait();

  private:
    friend StartedChild StartChild(const std::function<bool(int)>& work, const ChildLimits& limits);
    friend StartedChild SpawnChild(const char* role, std::initializer_list<std::string_view> input,
                                   const ChildLimits& limits);
    void Begin(pid_t pid, int fd, const ChildLimits& limits);
    void End();

    pid_t pid_ = -1;
    int fd_ = -1;
    int error_ = 0;
    size_t reply_bytes_ = 0;
    int time_ms_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point deadline_;  // when to look at the child's time again
};

// Forks a child that runs `work` with the limits; `work` writes its answer to the descriptor
// (WriteAll) and returns whether it finished. The child shares the program's memory as it was
// at the fork but none of its other threads, so `work` must keep to plain C libraries and
// POSIX calls: no lock another thread may have held. Its only descriptors are its pipe and
// standard input, output and error on /dev/null (error left as it is unless `quiet`). It dies
// with the thread that started it, so that thread must outlive the wait.
StartedChild StartChild(const std::function<bool(int fd)>& work, const ChildLimits& limits = {});

// Starts the program's own executable afresh as a child that runs the work RunIfSpawned
// registered for `role` on `input` (its pieces in a row). No copy of the program's memory is
// made: the starting thread waits only for the exec, and the program's writes while the child
// runs cost no copied pages. The child sets its limits itself before it reads its input, holds
// no descriptor but its pipe, its input and standard input, output and error as StartChild's,
// and dies with the thread that started it.
StartedChild SpawnChild(const char* role, std::initializer_list<std::string_view> input,
                        const ChildLimits& limits = {});

// In a child started by SpawnChild for `role`: takes its limits, runs `work` on its input with
// its answer's descriptor, and exits; in any other process, returns at once. Called first thing
// in main (or from a constructor): `work` uses nothing of the program that is set up later.
void RunIfSpawned(const char* role, bool (*work)(const std::string& input, int fd));

// In a child started by SpawnChild whose role none of the program's RunIfSpawned calls took:
// exits at once instead of running the program. Called after those calls.
void EndIfSpawned();

// StartChild and Wait in one.
ChildReply RunInChild(const std::function<bool(int fd)>& work, const ChildLimits& limits = {});

// A text for a log line: why the child gave no answer.
const char* ChildEndText(ChildReply::End end);

}  // namespace platform
