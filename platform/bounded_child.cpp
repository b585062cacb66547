#include "platform/bounded_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

// A sanitizer's hook for its own reports; present only in a sanitized build.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace platform {

namespace {

// The address space the child has now plus `extra`: an absolute cap would not leave room for
// what a sanitizer has reserved before the work starts.
void LimitMemory(int64_t extra) {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[64] = {};
    const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) ::close(fd);
    if (n <= 0) _exit(4);  // no cap, no work
    const unsigned long long pages = std::strtoull(text, nullptr, 10);
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       static_cast<rlim_t>(extra);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
}

[[noreturn]] void RunChild(const std::function<bool(int)>& work, int fd,
                           const ChildLimits& limits) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A crash here is the expected end of a hostile input, not the program's: no handler the
    // program (or a sanitizer) installed may report it as its own.
    for (const int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE}) ::signal(s, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    if (limits.quiet) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
    }
    LimitMemory(limits.memory_bytes);
    _exit(work(fd) ? 0 : 5);
}

}  // namespace

ChildReply RunInChild(const std::function<bool(int fd)>& work, const ChildLimits& limits) {
    ChildReply reply;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return reply;
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return reply;
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(work, fds[1], limits);
    }
    ::close(fds[1]);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.time_ms);
    reply.end = ChildReply::Done;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            reply.end = ChildReply::TimedOut;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready <= 0) continue;  // interrupted, or the time is up
        char buffer[64 * 1024];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child is done
        if (reply.bytes.size() + static_cast<size_t>(n) > limits.reply_bytes) {
            reply.end = ChildReply::TooLong;
            break;
        }
        reply.bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // Only this child is ended: the one started here.
    if (reply.end != ChildReply::Done) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (reply.end == ChildReply::Done && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        reply.end = ChildReply::Failed;
    if (reply.end != ChildReply::Done) reply.bytes.clear();
    return reply;
}

const char* ChildEndText(ChildReply::End end) {
    switch (end) {
        case ChildReply::Done:
            return "done";
        case ChildReply::NotStarted:
            return "the reader could not be started";
        case ChildReply::Failed:
            return "the reader failed";
        case ChildReply::TimedOut:
            return "the reader took too long";
        case ChildReply::TooLong:
            return "the reader's answer was too large";
    }
    return "the reader failed";
}

}  // namespace platform
