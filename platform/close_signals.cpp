// SIGTERM and SIGINT as a byte on a socket pair.
#include "platform/close_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

namespace platform {

namespace {

int g_pair[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the byte.
extern "C" void OnCloseSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
}

}  // namespace

int CloseSignalSocket() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pair) != 0) return;
        struct sigaction action {};
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    });
    return g_pair[0];
}

void TakeCloseSignal() {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_pair[0], &byte, 1);
}

}  // namespace platform
