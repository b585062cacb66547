// Work done in a bounded child: what it answers comes back whole, and every way it can go wrong
// ends in no answer, with the program still running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bounded_child.h"

namespace {

using platform::ChildReply;

TEST(BoundedChild, EachEndOfTheWork) {
    struct Case {
        const char* name;
        std::function<bool(int)> work;
        ChildReply::End end;
        std::string bytes;
    };
    const std::string big(300 * 1024, 'x');
    const Case cases[] = {
        {"an answer larger than the pipe holds",
         [&](int fd) { return platform::WriteAll(fd, big.data(), big.size()); }, ChildReply::Done,
         big},
        {"no answer at all", [](int) { return true; }, ChildReply::Done, ""},
        {"the work says it failed",
         [](int fd) {
             platform::WriteAll(fd, "half", 4);
             return false;
         },
         ChildReply::Failed, ""},
        {"a crash after part of the answer",
         [](int fd) {
             platform::WriteAll(fd, "half", 4);
             ::raise(SIGSEGV);
             return true;
         },
         ChildReply::Failed, ""},
        {"more memory than allowed",
         [](int) {
             void* p = std::malloc(256u << 20);
             if (!p) return false;
             std::memset(p, 1, 256u << 20);
             std::free(p);
             return true;
         },
         ChildReply::Failed, ""},
        {"an answer over its limit",
         [&](int fd) { return platform::WriteAll(fd, big.data(), big.size()); },
         ChildReply::TooLong, ""},
        {"work that never ends",
         [](int) {
             for (;;) ::pause();
             return true;
         },
         ChildReply::TimedOut, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ChildLimits limits;
        // Only the work that never ends meets its limit; the others end on their own, and a
        // sanitizer's report on a loaded machine can take seconds.
        limits.time_ms = c.end == ChildReply::TimedOut ? 1000 : 60000;
        limits.memory_bytes = 64LL << 20;
        limits.quiet = true;  // a sanitizer reports the memory case as it ends it
        if (c.end == ChildReply::TooLong) limits.reply_bytes = 100 * 1024;
        const auto start = std::chrono::steady_clock::now();
        const ChildReply reply = platform::RunInChild(c.work, limits);
        EXPECT_EQ(reply.end, c.end) << platform::ChildEndText(reply.end);
        EXPECT_EQ(reply.bytes, c.bytes);
        if (c.end == ChildReply::TimedOut) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        }
    }
}

using Clock = std::chrono::steady_clock;

// "N:target" for every descriptor the calling process holds.
std::string OpenDescriptors() {
    std::string list;
    for (int fd = 0; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) continue;
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        list += std::to_string(fd) + ":" + (n > 0 ? std::string(target, n) : "?") + " ";
    }
    return list;
}

// The work of the tests below, by name, whether forked or spawned.
bool NamedWork(const std::string& what, int fd) {
    if (what == "descriptors") {
        const std::string list = OpenDescriptors() + "answer:" + std::to_string(fd);
        return platform::WriteAll(fd, list.data(), list.size());
    }
    if (what == "spin") {
        for (;;) asm volatile("");
    }
    if (what == "pause") {
        for (;;) ::pause();
    }
    return platform::WriteAll(fd, what.data(), what.size());
}

// This test program started afresh by SpawnChild.
__attribute__((constructor)) void RunIfSpawned() {
    platform::RunIfSpawned("bounded_child_test", NamedWork);
    platform::EndIfSpawned();
}

platform::StartedChild Start(bool spawned, const std::string& what,
                             const platform::ChildLimits& limits) {
    if (spawned) return platform::SpawnChild("bounded_child_test", {what}, limits);
    return platform::StartChild([what](int fd) { return NamedWork(what, fd); }, limits);
}

// Work that takes its child 400 ms of processor, on a processor it shares with four busy threads:
// about 2 s on the wall clock, which is no reason to cut short a child given 1 s. Work that never
// ends is still ended, there too.
TEST(BoundedChild, AChildKeptWaitingForAProcessorIsNotCutShort) {
    cpu_set_t was;
    ASSERT_EQ(::sched_getaffinity(0, sizeof was, &was), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 4; ++i)
        busy.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    for (std::thread& t : busy) ::pthread_setaffinity_np(t.native_handle(), sizeof one, &one);
    platform::ChildLimits limits;
    limits.time_ms = 1000;
    const auto start = std::chrono::steady_clock::now();
    const ChildReply worked = platform::RunInChild(
        [](int fd) {
            timespec used{};
            do {
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            } while (used.tv_sec == 0 && used.tv_nsec < 400'000'000);
            return platform::WriteAll(fd, "worked", 6);
        },
        limits);
    const auto worked_for = std::chrono::steady_clock::now() - start;
    const ChildReply spun = platform::RunInChild(
        [](int) {
            for (;;) {
            }
            return true;
        },
        limits);
    const auto spun_for = std::chrono::steady_clock::now() - start - worked_for;
    stop = true;
    for (std::thread& t : busy) t.join();
    ::sched_setaffinity(0, sizeof was, &was);
    EXPECT_EQ(worked.end, ChildReply::Done) << platform::ChildEndText(worked.end);
    EXPECT_EQ(worked.bytes, "worked");
    EXPECT_GT(worked_for,
              std::chrono::seconds(1));  // it did wait, so the old limit would have cut it
    EXPECT_EQ(spun.end, ChildReply::TimedOut) << platform::ChildEndText(spun.end);
    EXPECT_LT(spun_for, std::chrono::seconds(platform::kWallTimesOwn + 5));
}

TEST(BoundedChild, ASpawnedChildAnswersOnItsInput) {
    const std::string big(300 * 1024, 'y');
    const ChildReply reply =
        platform::SpawnChild("bounded_child_test", {"in ", "two ", big, "pieces"}).Wait();
    ASSERT_EQ(reply.end, ChildReply::Done) << platform::ChildEndText(reply.end);
    EXPECT_EQ(reply.bytes, "in two " + big + "pieces");
    platform::ChildLimits limits;
    limits.time_ms = 1000;
    const auto start = Clock::now();
    EXPECT_EQ(platform::SpawnChild("bounded_child_test", {"pause"}, limits).Wait().end,
              ChildReply::TimedOut);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// A child for work this program never registered ends at once with no answer, rather than
// running the program (here: every test again).
TEST(BoundedChild, AChildOfARoleNoOneTookEndsAtOnce) {
    const ChildReply reply = platform::SpawnChild("no_such_role", {"echo"}).Wait();
    EXPECT_EQ(reply.end, ChildReply::Failed) << platform::ChildEndText(reply.end);
    EXPECT_TRUE(reply.bytes.empty());
}

TEST(BoundedChild, TheChildHoldsNoDescriptorButItsPipe) {
    // What the program holds and must not lend a child: a file (its lock file, its database)
    // and sockets, some without close-on-exec.
    const int file = ::open("/proc/self/exe", O_RDONLY);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(listening, 0);
    for (const bool spawned : {false, true})
        for (const bool quiet : {true, false}) {
            SCOPED_TRACE(spawned ? "spawned" : "forked");
            SCOPED_TRACE(quiet ? "quiet" : "with its error output");
            platform::ChildLimits limits;
            limits.quiet = quiet;
            const ChildReply reply = Start(spawned, "descriptors", limits).Wait();
            ASSERT_EQ(reply.end, ChildReply::Done) << platform::ChildEndText(reply.end);
            std::vector<std::string> held;
            for (size_t at = 0; at < reply.bytes.size();) {
                const size_t end = std::min(reply.bytes.find(' ', at), reply.bytes.size());
                held.push_back(reply.bytes.substr(at, end - at));
                at = end + 1;
            }
            ASSERT_EQ(held.size(), 5u) << reply.bytes;
            EXPECT_EQ(held[0], "0:/dev/null");
            EXPECT_EQ(held[1], "1:/dev/null");
            EXPECT_EQ(held[2].substr(0, 2), "2:");
            if (quiet) {
                EXPECT_EQ(held[2], "2:/dev/null");
            }
            EXPECT_EQ(held[3].substr(0, 8), "3:pipe:[");
            EXPECT_EQ(held[4], "answer:3");
        }
    for (const int fd : {file, pair[0], pair[1], listening}) ::close(fd);
}

// Whether process `pid` has ended (gone, or a zombie nobody has reaped).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name_end = line.rfind(')');
    return name_end == std::string::npos || line.compare(name_end + 2, 1, "Z") == 0;
}

TEST(BoundedChild, AChildDiesWithItsKilledParent) {
    for (const bool spawned : {false, true}) {
        SCOPED_TRACE(spawned ? "spawned" : "forked");
        int side[2];
        ASSERT_EQ(::pipe2(side, O_CLOEXEC), 0);
        const pid_t parent = ::fork();
        ASSERT_GE(parent, 0);
        if (parent == 0) {
            // A program that starts a child which never answers, then is killed.
            platform::ChildLimits limits;
            limits.time_ms = 600000;
            platform::StartedChild child = Start(spawned, "pause", limits);
            const pid_t pid = child.Pid();
            platform::WriteAll(side[1], &pid, sizeof pid);
            for (;;) ::pause();
        }
        ::close(side[1]);
        pid_t child = -1;
        pollfd p{side[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1);
        ASSERT_EQ(::read(side[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        ::close(side[0]);
        ASSERT_GT(child, 0);
        ASSERT_FALSE(Ended(child));
        ::kill(parent, SIGKILL);
        ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        while (!Ended(child) && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(Ended(child));
        if (!Ended(child)) ::kill(child, SIGKILL);  // the one this test started
    }
}

TEST(BoundedChild, TheKernelEndsAChildPastItsProcessorTime) {
    for (const bool spawned : {false, true}) {
        SCOPED_TRACE(spawned ? "spawned" : "forked");
        platform::ChildLimits limits;
        limits.time_ms = 1000;
        platform::StartedChild child = Start(spawned, "spin", limits);
        ASSERT_TRUE(child.Started());
        // Nobody waits on the child: only the kernel can end it, which closes its pipe.
        const auto give_up = Clock::now() + std::chrono::seconds(60);
        bool ended = false;
        while (!ended && Clock::now() < give_up) {
            pollfd p{child.Fd(), POLLIN, 0};
            char byte;
            ended = ::poll(&p, 1, 100) == 1 && ::read(child.Fd(), &byte, 1) == 0;
        }
        EXPECT_TRUE(ended);
    }
}

}  // namespace
