// ICMP echo over loopback, the only network the tests use (and a silent loopback in a network
// namespace of the test's own).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp_echo.h"
#include "testing/pump_moments.h"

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

// Puts the calling thread into a network namespace of its own with its loopback up, answering
// echoes; false when this process may not make one.
bool EnterOwnLoopback() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    const bool up = sock >= 0 && ::ioctl(sock, SIOCGIFFLAGS, &lo) == 0 &&
                    (lo.ifr_flags |= IFF_UP, ::ioctl(sock, SIOCSIFFLAGS, &lo) == 0);
    if (sock >= 0) ::close(sock);
    return up;
}

// Puts the calling thread into a network namespace of its own whose loopback is up but answers
// no echo; false when this process may not make one.
bool EnterSilentLoopback() {
    // Only in a namespace of its own: the setting is the whole host's otherwise.
    if (!EnterOwnLoopback()) return false;
    // The setting of the namespace of the thread that opens it.
    const int ignore = ::open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY | O_CLOEXEC);
    const bool silent = ignore >= 0 && ::write(ignore, "1", 1) == 1;
    if (ignore >= 0) ::close(ignore);
    return silent;
}

TEST(IcmpEcho, AWaitForAnAnswerLetsTheHostsEventsRun) {
    using namespace std::chrono;
    bool entered = false;
    int32_t status = 0;
    steady_clock::duration took{};
    fake::PumpMoments::Gaps gaps;
    // A thread of its own: the namespace and the thread's echo socket go with it.
    std::thread([&] {
        entered = EnterSilentLoopback() && IcmpAvailable();
        if (!entered) return;
        fake::PumpMoments pumps;
        const auto start = steady_clock::now();
        gaps = pumps.Measure(
            [&] { status = platform::IcmpEcho(0x7F000001, "12345678901234567890", 300); },
            milliseconds(100));
        took = steady_clock::now() - start;
    }).join();
    if (!entered) GTEST_SKIP() << "no network namespace of our own allowed here";
    EXPECT_EQ(status, platform::kEchoTimedOut);
    EXPECT_GE(took, milliseconds(300));  // the whole try is waited
    EXPECT_TRUE(gaps.Kept(milliseconds(100)))
        << gaps.over << " of " << gaps.count << " gaps, longest " << gaps.longest.count() << " ms";
}

// Each wait for an answer that never comes lasts its whole time, the last part of a
// millisecond included.
TEST(IcmpEcho, AnUnansweredEchoWaitsItsWholeTime) {
    using namespace std::chrono;
    const int timeouts[] = {1, 2, 7, 49, 50, 51, 133};
    struct Result {
        int32_t status = 0;
        steady_clock::duration took{};
    };
    std::vector<Result> results(std::size(timeouts));
    bool entered = false;
    std::thread([&] {
        entered = EnterSilentLoopback() && IcmpAvailable();
        if (!entered) return;
        for (size_t i = 0; i < std::size(timeouts); ++i) {
            const auto start = steady_clock::now();
            results[i].status = platform::IcmpEcho(0x7F000001, "12345678", timeouts[i]);
            results[i].took = steady_clock::now() - start;
        }
    }).join();
    if (!entered) GTEST_SKIP() << "no network namespace of our own allowed here";
    for (size_t i = 0; i < std::size(timeouts); ++i) {
        SCOPED_TRACE(testing::Message() << timeouts[i] << " ms");
        EXPECT_EQ(results[i].status, platform::kEchoTimedOut);
        EXPECT_GE(results[i].took, milliseconds(timeouts[i]));
    }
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

// An echo begun on one thread and awaited on another reads the first thread's socket for the
// same request: the begun echo's answer is no new request's. A quick wait of 0 looks not at
// all, so the answer is left for the rest.
TEST(IcmpEcho, AnEchoBegunHereIsAnsweredWhereItsRestIsAwaited) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ping socket and no raw socket allowed here";
    platform::EchoBegun quick = platform::BeginIcmpEcho(0x7F000001, "12345678", 300, 50);
    EXPECT_EQ(quick.status, platform::kEchoSuccess);
    EXPECT_EQ(quick.rest, nullptr);

    platform::EchoBegun begun = platform::BeginIcmpEcho(0x7F000001, "12345678", 300, 0);
    ASSERT_NE(begun.rest, nullptr);
    int32_t status = -2;
    std::thread([&] { status = begun.rest->Wait(); }).join();
    EXPECT_EQ(status, platform::kEchoSuccess);
    // The socket is this thread's again, and its next echo gets its own answer.
    EXPECT_EQ(platform::IcmpEcho(0x7F000002, "abcdefgh", 300), platform::kEchoSuccess);
}

// Unanswered, the quick wait ends at its own time and the rest at the echo's whole time,
// counted from the request.
TEST(IcmpEcho, AnUnansweredBegunEchoWaitsItsWholeTimeInTwoParts) {
    using namespace std::chrono;
    bool entered = false;
    platform::EchoBegun begun;
    steady_clock::duration quick{}, whole{};
    int32_t status = 0;
    std::thread([&] {
        entered = EnterSilentLoopback() && IcmpAvailable();
        if (!entered) return;
        const auto start = steady_clock::now();
        begun = platform::BeginIcmpEcho(0x7F000001, "12345678", 120, 20);
        quick = steady_clock::now() - start;
        if (!begun.rest) return;
        // Waited for on another thread, which reads this thread's socket.
        std::thread([&] { status = begun.rest->Wait(); }).join();
        whole = steady_clock::now() - start;
    }).join();
    if (!entered) GTEST_SKIP() << "no network namespace of our own allowed here";
    EXPECT_EQ(begun.status, platform::kEchoTimedOut);
    ASSERT_NE(begun.rest, nullptr);
    EXPECT_GE(quick, milliseconds(20));
    EXPECT_EQ(status, platform::kEchoTimedOut);
    EXPECT_GE(whole, milliseconds(120));
    // A quick wait as long as the echo's leaves no rest.
    std::thread([&] {
        if (EnterSilentLoopback()) begun = platform::BeginIcmpEcho(0x7F000001, "12345678", 30, 30);
    }).join();
    EXPECT_EQ(begun.status, platform::kEchoTimedOut);
    EXPECT_EQ(begun.rest, nullptr);
}

// A port-unreachable error about a UDP datagram from 127.0.0.1 to 127.0.0.1, worked out by
// hand: type 3, code 3, the quoted IP header (no options, protocol 17) and UDP header, padded.
std::vector<uint8_t> OthersError() {
    std::vector<uint8_t> m(8 + 20 + 8 + 512, 0);
    m[0] = 3;
    m[1] = 3;
    const uint8_t quoted[20] = {0x45, 0, 0x02, 0x1C, 0, 0, 0,   0, 64, 17,
                                0,    0, 127,  0,    0, 1, 127, 0, 0,  1};
    std::memcpy(&m[8], quoted, sizeof quoted);
    m[28] = 0x30, m[29] = 0x39, m[30] = 0x30, m[31] = 0x39;  // ports 12345
    uint32_t sum = 0;
    for (size_t i = 0; i < m.size(); i += 2) sum += (m[i] << 8) | m[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    m[2] = static_cast<uint8_t>(~sum >> 8);
    m[3] = static_cast<uint8_t>(~sum);
    return m;
}

// Errors about other hosts' traffic that arrive between two echoes of a thread (a burst of
// port-unreachable messages, a scan): the thread's socket does not keep them, so they neither
// crowd out its next reply nor are read before it.
TEST(IcmpEcho, OtherTrafficsErrorsLeaveTheNextReply) {
    bool entered = false;
    int32_t first = 0, second = 0;
    int sent = 0;
    std::thread([&] {
        entered = EnterOwnLoopback() && IcmpAvailable();
        if (!entered) return;
        first = platform::IcmpEcho(0x7F000001, "12345678901234567890", 2000);
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw < 0) return;
        const std::vector<uint8_t> error = OthersError();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(0x7F000001);
        for (int i = 0; i < 2000; ++i)
            sent += ::sendto(raw, error.data(), error.size(), 0, reinterpret_cast<sockaddr*>(&to),
                             sizeof to) == static_cast<ssize_t>(error.size());
        ::close(raw);
        second = platform::IcmpEcho(0x7F000001, "12345678901234567890", 500);
    }).join();
    if (!entered) GTEST_SKIP() << "no network namespace of our own allowed here";
    if (sent == 0) GTEST_SKIP() << "no raw socket allowed here";
    EXPECT_EQ(first, platform::kEchoSuccess);
    EXPECT_EQ(sent, 2000);
    EXPECT_EQ(second, platform::kEchoSuccess);
}

// An error that quotes the thread's own request still reaches it: the echo ends with the
// error's status. The error is made here from the request as loopback hands it to a raw
// socket (type 3, code 1: host unreachable).
TEST(IcmpEcho, AnErrorAboutOurRequestIsTold) {
    bool entered = false, quoted = false;
    int32_t status = 0;
    std::thread([&] {
        entered = EnterSilentLoopback() && IcmpAvailable();
        const int raw = entered ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
        if (raw < 0) return;
        // Made here: it shares this thread's namespace.
        std::thread echo([&] { status = platform::IcmpEcho(0x7F000001, "abcdefgh", 2000); });
        uint8_t in[1500];
        for (int tries = 0; tries < 50 && !quoted; ++tries) {
            pollfd p{raw, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(raw, in, sizeof in, 0);
            if (n < 28 || (in[0] & 0x0F) != 5 || in[20] != 8) continue;
            std::vector<uint8_t> m(8 + 28, 0);
            m[0] = 3;
            m[1] = 1;
            std::memcpy(&m[8], in, 28);
            uint32_t sum = 0;
            for (size_t i = 0; i < m.size(); i += 2) sum += (m[i] << 8) | m[i + 1];
            while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
            m[2] = static_cast<uint8_t>(~sum >> 8);
            m[3] = static_cast<uint8_t>(~sum);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(0x7F000001);
            quoted = ::sendto(raw, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to),
                              sizeof to) == static_cast<ssize_t>(m.size());
        }
        echo.join();
        ::close(raw);
    }).join();
    if (!entered) GTEST_SKIP() << "no network namespace of our own allowed here";
    ASSERT_TRUE(quoted) << "the request was not seen on loopback";
    EXPECT_EQ(status, platform::kEchoDestHostUnreachable);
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
