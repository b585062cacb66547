/*
 * Spawns programs directly and records each one's process id and file name in a list guarded by
 * one mutex. Records leave the list once the process is found to have ended, which also reaps it.
 * Ending by name holds the mutex through its whole grace wait, so recording a new start or asking
 * whether a process runs waits that long on other threads.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

namespace {

struct Started {
    pid_t pid;
    std::string name;
};

std::mutex g_mutex;
std::vector<Started> g_started;

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reaps the process if it has ended. A started process stays our child until reaped, so its
// id cannot be reused by another process while we hold it.
bool Ended(pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // waitpid gives 0 while the child runs. ECHILD means it is no longer ours to wait for, so it
    // counts as ended and its id is not signalled.
    return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args) {
    return StartProcess(program, args, std::string());
}

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_folder) {
    std::vector<char*> argv;
    std::string arg0 = program;
    argv.push_back(arg0.data());
    // argv needs writable pointers, so the arguments are copied; the copies must stay in place
    // until the spawn returns.
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The child changes folder, so a relative program path would be looked up there.
    std::string path = program;
    if (!working_folder.empty() && !path.empty() && path.front() != '/') {
        char here[4096];
        // "bin/tool" started from /opt becomes "/opt/bin/tool", while argv[0] keeps the path as
        // given.
        if (::getcwd(here, sizeof here) != nullptr) path = std::string(here) + '/' + program;
    }
    if (!working_folder.empty() &&
        ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number, so any nonzero result is a failure.
    if (rc != 0) return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_started.push_back({pid, BaseName(program)});
    return pid;
}

int EndStartedProcesses(const std::string& name, int grace_ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    int ended = 0;
    for (auto it = g_started.begin(); it != g_started.end();) {
        // Checked before any signal, and for every name: processes that ended by themselves are
        // dropped here and not counted.
        if (Ended(it->pid)) {
            it = g_started.erase(it);
            continue;
        }
        if (it->name != name) {
            ++it;
            continue;
        }
        ::kill(it->pid, SIGTERM);
        // Each process gets its own grace period, so three stubborn ones at 500 ms can take about
        // 1.5 s.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
        bool gone = Ended(it->pid);
        while (!gone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gone = Ended(it->pid);
        }
        if (!gone) {
            ::kill(it->pid, SIGKILL);
            int status = 0;
            // Waits without a time limit for the killed child, so that it does not remain a
            // zombie; a signal arriving meanwhile only restarts the wait.
            while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        ++ended;
        it = g_started.erase(it);
    }
    return ended;
}

// An id that is not in the list gives false, even if some other process has it.
bool StartedProcessRunning(pid_t pid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_started.begin(); it != g_started.end(); ++it) {
        if (it->pid != pid) continue;
        if (Ended(it->pid)) {
            g_started.erase(it);
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace platform
