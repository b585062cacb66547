// Work done in a bounded child: what it answers comes back whole, and every way it can go wrong
// ends in no answer, with the program still running.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace
