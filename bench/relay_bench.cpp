// Reliable-UDP path speed and idle cost, measured in one run and printed as ratios:
//   throughput  1 MiB out with SendBigDataX and 1 MiB back with RecBigDataX over a relay link
//               on its reliable-UDP path to the fake terminal, against plain UDP on loopback
//               moving the same bytes at the protocol's limit (three 512-byte datagrams in
//               flight, then a 12-byte answer); target at least 0.5. Each relay round is set
//               against the plain round right after it, and the median of the rounds' own
//               ratios is kept, so that one scheduler hiccup does not decide the ratio
//   idle CPU    process CPU time while the established link stays idle for 10 s, as a share of
//               wall time; target at most 1%
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "qzpccomm.h"
#include "testing/fake_relay.h"
#include "testing/fake_terminal.h"
#include "testing/rudp_terminal.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;
using fake::Bytes;
using fake::Phase;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kPassword = 0x77;
constexpr size_t kBig = 1 << 20;
constexpr size_t kPayload = 500;
constexpr int kInFlight = 3;
constexpr int kIdleSeconds = 10;
constexpr int kRounds = 5;

int BoundUdp(sockaddr_in* a) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(kLoopback);
    a->sin_port = 0;
    socklen_t len = sizeof *a;
    ::bind(fd, reinterpret_cast<sockaddr*>(a), sizeof *a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(a), &len);
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// One direction: three 512-byte datagrams, then wait for the 12-byte answer.
bool StopAndWait(int from, int to, const sockaddr_in& toAddr, const sockaddr_in& fromAddr) {
    uint8_t d[kPayload + 12] = {}, answer[12] = {}, in[2048];
    size_t sent = 0;
    std::thread receiver([&] {
        size_t got = 0;
        while (got < kBig) {
            for (int i = 0; i < kInFlight && got < kBig; ++i) {
                const ssize_t n = ::recv(to, in, sizeof in, 0);
                if (n <= 0) return;
                got += static_cast<size_t>(n) - 12;
            }
            ::sendto(to, answer, sizeof answer, 0, reinterpret_cast<const sockaddr*>(&fromAddr),
                     sizeof fromAddr);
        }
    });
    bool ok = true;
    while (sent < kBig && ok) {
        for (int i = 0; i < kInFlight && sent < kBig; ++i) {
            ::sendto(from, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&toAddr),
                     sizeof toAddr);
            sent += kPayload;
        }
        ok = ::recv(from, in, sizeof in, 0) == 12;
    }
    receiver.join();
    return ok;
}

// The plain UDP pair, its sockets kept for every round.
class PlainUdp {
  public:
    PlainUdp() : fa_(BoundUdp(&a_)), fb_(BoundUdp(&b_)) {}
    ~PlainUdp() {
        ::close(fa_);
        ::close(fb_);
    }
    // One round both ways; seconds, or -1 when a datagram went missing.
    double Round() {
        const auto start = Clock::now();
        if (!StopAndWait(fa_, fb_, b_, a_) || !StopAndWait(fb_, fa_, a_, b_)) return -1;
        return bench::Seconds(start);
    }

  private:
    sockaddr_in a_{}, b_{};
    int fa_, fb_;
};

double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

uint16_t UnusedTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLoopback);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

int main() {
    fake::FakeTerminal terminal{fake::Options{1, kPassword}};
    Bytes payload(kBig);
    for (size_t i = 0; i < kBig; ++i) payload[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    terminal.SetHandler(0x70,
                        fake::Scripted(fake::Script{1, {Phase{Phase::RecvBig, 0, 0, {}, kBig}}}));
    terminal.SetHandler(0x71,
                        fake::Scripted(fake::Script{1, {Phase{Phase::SendBig, 0, 0, payload, 0}}}));
    fake::RudpTerminal udp(terminal);
    fake::FakeRelayServer server;
    const uint16_t serverPort = server.Start();
    fake::RelayScript script;
    script.password = kPassword;
    script.peerPort = UnusedTcpPort();
    script.udpPort = udp.Start();
    server.SetScript(script);

    int status = 0;
    if (!StartP2pX(kLoopback, serverPort, kPassword, 1, 2, &status) || status != 1) {
        std::printf("relay link on the reliable-UDP path did not open (status %d)\n", status);
        return 1;
    }
    Bytes back(kBig);
    PlainUdp plain;
    // Throughput as the plain time over the relay's time: the relay's share of the plain speed.
    bench::Paired speed;
    double out = 0, relay = -1;
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        std::fill(back.begin(), back.end(), 0);
        const auto start = Clock::now();
        ok = SendCommandX(0x70, 0, 0, 5000) && SendBigDataX(payload.data(), kBig);
        const double o = Seconds(start);
        ok = ok && SendCommandX(0x71, 0, 0, 5000) && RecBigDataX(back.data(), kBig, 5000) &&
             back == payload;
        const double s = Seconds(start);
        const double p = ok ? plain.Round() : -1;
        ok = ok && p > 0;
        if (!ok) break;
        speed.Add(p, s);
        if (relay < 0 || s < relay) {
            out = o;
            relay = s;
        }
    }
    if (!ok) {
        std::printf("transfer failed\n");
        return 1;
    }
    std::printf("best of %d: out %.3f s, back %.3f s\n", kRounds, out, relay - out);
    std::printf(
        "baseline: plain UDP on loopback, the same bytes each way as three 512-byte datagrams "
        "in flight, then a 12-byte answer, taken right after each relay round\n");
    std::printf(
        "throughput  reliable UDP %.1f KiB/s, plain UDP at the same limit %.1f KiB/s (best "
        "rounds), ratio %.2f (median of %d rounds, each against the plain round beside it, "
        "%.2f-%.2f; target >= 0.5)\n",
        2.0 * kBig / 1024 / speed.BestBaseline(), 2.0 * kBig / 1024 / speed.BestMeasured(),
        speed.Ratio(), speed.Rounds(), speed.LowestRatio(), speed.HighestRatio());

    const double cpu0 = ProcessCpuSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double share = (ProcessCpuSeconds() - cpu0) / Seconds(idleStart);
    std::printf("idle CPU    %.3f%% of wall time over %d s (target <= 1%%)\n", 100.0 * share,
                kIdleSeconds);
    EndX();
    return 0;
}
