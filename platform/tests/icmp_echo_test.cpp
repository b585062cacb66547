// ICMP echo over loopback, the only network the tests use.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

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

}  // namespace
