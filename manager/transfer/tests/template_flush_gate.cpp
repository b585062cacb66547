// The test's own fdatasync: the program's calls reach it before the C library's.
#include "template_flush_gate.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr long kTicks = 3;
constexpr int kTickMs = 5;
constexpr auto kLongWhile = std::chrono::seconds(5);

struct Gate {
    std::mutex m;
    std::condition_variable ticked;
    bool open = false;
    // Once set, later flushes skip the wait, so a held window does not cost each of them the full
    // timeout.
    bool windowHeld = false;
    long ticks = 0;
    int held = 0;
};

Gate& TheGate() {
    static Gate gate;
    return gate;
}

bool InTemplateFolder(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink writes no terminator, so one byte is kept free for it.
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    // A substring match, so "/FingerTemplete1" counts too.
    return std::strstr(target, "/FingerTemplete") != nullptr;
}

}  // namespace

extern "C" int fdatasync(int fd) {
    if (InTemplateFolder(fd)) {
        Gate& g = TheGate();
        std::unique_lock<std::mutex> lock(g.m);
        if (g.open && !g.windowHeld) {
            ++g.held;
            // Counted from this flush's own start: begun at tick 10, it waits for tick 13, about
            // 15 ms.
            const long until = g.ticks + kTicks;
            // The wait gives up the mutex while it sleeps, which lets the timer's callback count;
            // closing the gate also ends it.
            if (!g.ticked.wait_for(lock, kLongWhile, [&] { return g.ticks >= until || !g.open; }))
                g.windowHeld = true;
        }
    }
    // The raw system call does the real flush; calling fdatasync here would re-enter this
    // function.
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace transfer_test {

TemplateFlushGate::TemplateFlushGate() {
    Gate& g = TheGate();
    {
        const std::lock_guard<std::mutex> lock(g.m);
        g.open = true;
        g.windowHeld = false;
        g.held = 0;
    }
    // Runs from the event loop of the thread that made the gate, so ticks stop while that thread
    // blocks without running events.
    ticker_.callOnTimeout([&g] {
        {
            const std::lock_guard<std::mutex> lock(g.m);
            ++g.ticks;
        }
        g.ticked.notify_all();
    });
    ticker_.start(kTickMs);
}

TemplateFlushGate::~TemplateFlushGate() {
    Gate& g = TheGate();
    {
        const std::lock_guard<std::mutex> lock(g.m);
        g.open = false;
    }
    // Wakes flushes still waiting, which then see the gate closed instead of sitting out the
    // timeout.
    g.ticked.notify_all();
}

int TemplateFlushGate::Held() const {
    Gate& g = TheGate();
    const std::lock_guard<std::mutex> lock(g.m);
    return g.held;
}

bool TemplateFlushGate::WindowHeld() const {
    Gate& g = TheGate();
    const std::lock_guard<std::mutex> lock(g.m);
    return g.windowHeld;
}

}  // namespace transfer_test
