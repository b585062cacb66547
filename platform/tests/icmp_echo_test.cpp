// ICMP echo over loopback, the only network the tests use.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp_echo.h"

namespace {

bool IcmpAvailable() {
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

TEST(IcmpEcho, LoopbackAnswers) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ping socket and no raw socket allowed here";
    EXPECT_EQ(platform::IcmpEcho(0x7F000001, "12345678901234567890", 300), platform::kEchoSuccess);
    // Another loopback address: the reply must come from it, not from 127.0.0.1.
    EXPECT_EQ(platform::IcmpEcho(0x7F000002, "12345678901234567890", 300), platform::kEchoSuccess);
}

TEST(IcmpEcho, RepeatedRequestsEachGetTheirReply) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ping socket and no raw socket allowed here";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(platform::IcmpEcho(0x7F000001, std::string(i * 10, 'x'), 300),
                  platform::kEchoSuccess);
    }
}

// Threads that ping at once each get their own replies, request after request: a thread keeps
// its socket, and another thread's replies must neither reach it nor be lost to it.
TEST(IcmpEcho, ThreadsPingingAtOnceEachGetTheirReplies) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ping socket and no raw socket allowed here";
    constexpr int kThreads = 16, kEchoes = 5;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &answered] {
            const uint32_t address = 0x7F000A00u + static_cast<uint32_t>(t + 1);  // 127.0.10.x
            for (int i = 0; i < kEchoes; ++i)
                answered += platform::IcmpEcho(address, std::string(8 + t, 'a' + i), 2000) ==
                            platform::kEchoSuccess;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answered, kThreads * kEchoes);
}

}  // namespace
