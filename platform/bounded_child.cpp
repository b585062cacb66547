#include "platform/bounded_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/steady_clock.h"

extern char** environ;

// A sanitizer's hook for its own reports; present only in a sanitized build.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace platform {

namespace {

// The child's answer always arrives on this descriptor; a spawned child's input on the next.
constexpr int kChildFd = 3;
constexpr int kInputFd = 4;
// What a spawned child is told through its environment: its role, its parent, its limits.
constexpr char kRoleVariable[] = "PORTORA_CHILD_ROLE";
constexpr char kParentVariable[] = "PORTORA_CHILD_PARENT";
constexpr char kLimitsVariable[] = "PORTORA_CHILD_LIMITS";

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

// How long the threads of `pid` have waited, runnable, for a processor (the second figure of
// each thread's schedstat); zero where the kernel does not tell.
std::chrono::nanoseconds WaitedForAProcessor(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // open(2) and fdopendir rather than opendir, whose descriptor the C library makes where a
    // thread sanitizer cannot see it: closed here, it would read as a race with whichever
    // thread last held that number.
    const int dir_fd = ::open(tasks.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return {};
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return {};
    }
    unsigned long long waited = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = tasks + '/' + entry->d_name + "/schedstat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[96] = {};
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        unsigned long long ran = 0, delay = 0;
        if (n > 0 && std::sscanf(text, "%llu %llu", &ran, &delay) == 2) waited += delay;
    }
    ::closedir(dir);
    return std::chrono::nanoseconds(static_cast<long long>(waited));
}

// The time limit again as processor time, in case the parent cannot end the child.
void LimitCpu(int time_ms) {
    const rlim_t seconds = static_cast<rlim_t>(std::max(time_ms, 0) + 999) / 1000 + 1;
    const rlimit limit{seconds, seconds + 1};  // SIGXCPU, then SIGKILL a second later
    if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(4);
}

// Only the pipe (as kChildFd) and /dev/null on standard input and output (and error when
// quiet) stay: no lock file, database or socket of the program may outlive it in the child.
// Runs between fork and the work, so async-signal-safe calls only.
void KeepOnlyPipe(int pipe_fd, bool quiet) {
    if (pipe_fd <= kChildFd) {
        const int moved = ::fcntl(pipe_fd, F_DUPFD, kChildFd + 1);
        if (moved < 0) _exit(4);
        ::close(pipe_fd);
        pipe_fd = moved;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) _exit(4);
    if (::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0) _exit(4);
    // A program without error output gives its child none either.
    if ((quiet || ::fcntl(STDERR_FILENO, F_GETFD) < 0) && ::dup2(null, STDERR_FILENO) < 0) _exit(4);
    if (::dup2(pipe_fd, kChildFd) < 0) _exit(4);
    if (::close_range(kChildFd + 1, ~0U, 0) == 0) return;
    // A kernel without close_range: every descriptor the process may have.
    rlimit files{};
    const long last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? static_cast<long>(files.rlim_cur)
                          : 1L << 20;
    for (long fd = kChildFd + 1; fd < last; ++fd) ::close(static_cast<int>(fd));
}

void BecomeChild(pid_t parent) {
    // Killed with the program: before this, the parent may already be gone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(6);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A crash here is the expected end of a hostile input, not the program's: no handler the
    // program (or a sanitizer) installed may report it as its own.
    for (const int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGPIPE, SIGXCPU})
        ::signal(s, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
}

[[noreturn]] void RunChild(const std::function<bool(int)>& work, pid_t parent, int fd,
                           const ChildLimits& limits) {
    BecomeChild(parent);
    KeepOnlyPipe(fd, limits.quiet);
    LimitCpu(limits.time_ms);
    LimitMemory(limits.memory_bytes);
    _exit(work(kChildFd) ? 0 : 5);
}

// A descriptor numbered above the child's own ones: posix_spawn's dup2 onto the same number
// would leave it to close at the exec.
bool AboveChildFds(int& fd) {
    if (fd > kInputFd) return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kInputFd + 1);
    const int error = errno;
    ::close(fd);
    fd = moved;
    errno = error;
    return moved >= 0;
}

int InputFile(std::initializer_list<std::string_view> input) {
    const int fd = ::memfd_create("portora-child-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (const std::string_view piece : input) {
        if (!WriteAll(fd, piece.data(), piece.size())) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

}  // namespace

StartedChild::StartedChild(StartedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      reply_bytes_(other.reply_bytes_),
      time_ms_(other.time_ms_),
      started_(other.started_),
      deadline_(other.deadline_) {}

StartedChild& StartedChild::operator=(StartedChild&& other) noexcept {
    if (this != &other) {
        End();
        pid_ = std::exchange(other.pid_, -1);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        reply_bytes_ = other.reply_bytes_;
        time_ms_ = other.time_ms_;
        started_ = other.started_;
        deadline_ = other.deadline_;
    }
    return *this;
}

StartedChild::~StartedChild() {
    End();
}

void StartedChild::End() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ <= 0) return;
    // Only this child is ended: the one started here.
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

StartedChild StartChild(const std::function<bool(int fd)>& work, const ChildLimits& limits) {
    StartedChild child;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        child.error_ = errno;
        return child;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        child.error_ = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return child;
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(work, parent, fds[1], limits);
    }
    ::close(fds[1]);
    child.Begin(pid, fds[0], limits);
    return child;
}

void StartedChild::Begin(pid_t pid, int fd, const ChildLimits& limits) {
    pid_ = pid;
    fd_ = fd;
    reply_bytes_ = limits.reply_bytes;
    time_ms_ = std::max(limits.time_ms, 0);
    started_ = std::chrono::steady_clock::now();
    deadline_ = started_ + std::chrono::milliseconds(time_ms_);
}

StartedChild SpawnChild(const char* role, std::initializer_list<std::string_view> input,
                        const ChildLimits& limits) {
    StartedChild child;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        child.error_ = errno;
        return child;
    }
    int in = InputFile(input);
    if (in < 0 || !AboveChildFds(fds[1]) || !AboveChildFds(in)) {
        child.error_ = errno;
        for (const int fd : {fds[0], fds[1], in})
            if (fd >= 0) ::close(fd);
        return child;
    }
    std::vector<std::string> told = {
        std::string(kRoleVariable) + '=' + role,
        std::string(kParentVariable) + '=' + std::to_string(::getpid()),
        std::string(kLimitsVariable) + '=' + std::to_string(limits.time_ms) + ' ' +
            std::to_string(limits.memory_bytes)};
    std::vector<char*> env;
    for (std::string& t : told) env.push_back(t.data());
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PORTORA_CHILD_", 14) != 0) env.push_back(*e);
    env.push_back(nullptr);
    char name[] = "portora-child";
    char* argv[] = {name, nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A program without error output gives its child none either.
    if (limits.quiet || ::fcntl(STDERR_FILENO, F_GETFD) < 0)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
    posix_spawn_file_actions_adddup2(&actions, in, kInputFd);
    // Whatever the program opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, kInputFd + 1);
    // The starting thread's blocked signals are no business of the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    ::close(in);
    if (error != 0) {
        ::close(fds[0]);
        child.error_ = error;
        return child;
    }
    child.Begin(pid, fds[0], limits);
    return child;
}

void RunIfSpawned(const char* role, bool (*work)(const std::string& input, int fd)) {
    const char* mine = std::getenv(kRoleVariable);
    if (!mine || std::strcmp(mine, role) != 0) return;
    const char* parent = std::getenv(kParentVariable);
    const char* limits = std::getenv(kLimitsVariable);
    if (!parent || !limits) _exit(4);
    char* end = nullptr;
    const long time_ms = std::strtol(limits, &end, 10);
    const long long memory_bytes = std::strtoll(end, nullptr, 10);
    BecomeChild(static_cast<pid_t>(std::strtol(parent, nullptr, 10)));
    LimitCpu(static_cast<int>(std::clamp(time_ms, 0L, static_cast<long>(INT_MAX))));
    struct stat st {};
    if (::fstat(kInputFd, &st) != 0 || st.st_size < 0) _exit(4);
    std::string input(static_cast<size_t>(st.st_size), '\0');
    for (size_t at = 0; at < input.size();) {
        const ssize_t n =
            ::pread(kInputFd, input.data() + at, input.size() - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(4);
        at += static_cast<size_t>(n);
    }
    ::close(kInputFd);
    // Its input is the program's, already held there: the cap is on what the work adds.
    LimitMemory(memory_bytes);
    _exit(work(input, kChildFd) ? 0 : 5);
}

void EndIfSpawned() {
    if (std::getenv(kRoleVariable)) _exit(4);
}

ChildReply StartedChild::Wait() {
    ChildReply reply;
    if (pid_ <= 0) {
        reply.error = error_;
        return reply;
    }
    reply.end = ChildReply::Done;
    for (;;) {
        int left = PollMsLeft(deadline_);
        if (left <= 0) {
            // A child that waited for a processor is given that time again, up to the wall's
            // bound.
            using namespace std::chrono;
            const auto now = steady_clock::now();
            const auto own =
                (now - started_) - std::min<nanoseconds>(now - started_, WaitedForAProcessor(pid_));
            const auto limit = milliseconds(time_ms_);
            const auto wall_end = started_ + limit * kWallTimesOwn;
            if (own >= limit || now >= wall_end) {
                reply.end = ChildReply::TimedOut;
                break;
            }
            deadline_ =
                std::min(now + std::max<nanoseconds>(limit - own, milliseconds(20)), wall_end);
            left = std::max(PollMsLeft(deadline_), 1);
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready <= 0) continue;  // interrupted, or the time is up
        char buffer[64 * 1024];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child is done
        if (reply.bytes.size() + static_cast<size_t>(n) > reply_bytes_) {
            reply.end = ChildReply::TooLong;
            break;
        }
        reply.bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd_);
    fd_ = -1;
    if (reply.end != ChildReply::Done) ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (reply.end == ChildReply::Done && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        reply.end = ChildReply::Failed;
    if (reply.end != ChildReply::Done) reply.bytes.clear();
    return reply;
}

ChildReply RunInChild(const std::function<bool(int fd)>& work, const ChildLimits& limits) {
    return StartChild(work, limits).Wait();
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
