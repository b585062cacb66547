// Link speed against plain loopback sockets, measured in one run and printed as ratios:
//   throughput  4 MiB out with SendBigDataX and back with RecBigDataX, against a plain socket
//               moving the same bytes in frame-sized pieces and in 64 KiB pieces; target at
//               least 0.6
//   round trip  SendCommandX + RecExeResultX, against a 16-byte / 22-byte ping-pong taken
//               right after it, the median of seven such pairs; target at most 1.5 times
//               the raw time
//   idle CPU    CPU time of a thread waiting on a silent terminal, as a share of wall time;
//               target close to zero
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "qzpccomm.h"
#include "testing/fake_terminal.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;
using fake::Bytes;
using fake::Phase;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kBig = 4 << 20;
constexpr size_t kFrame = 1026;
constexpr int kRoundTrips = 3000;

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// A connected loopback pair with TCP_NODELAY on both ends.
struct RawPair {
    int client = -1, server = -1;
    RawPair() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawPair() {
        ::close(client);
        ::close(server);
    }
};

// 4 MiB each way through a plain socket pair, written and read in pieces of `piece` bytes.
double RawThroughput(size_t piece) {
    RawPair pair;
    std::vector<uint8_t> peerBuf(piece), buf(piece);
    std::thread peer([&] {
        for (size_t done = 0; done < kBig; done += piece)
            ReadAll(pair.server, peerBuf.data(), piece);
        for (size_t done = 0; done < kBig; done += piece)
            WriteAll(pair.server, peerBuf.data(), piece);
    });
    const auto start = Clock::now();
    for (size_t done = 0; done < kBig; done += piece) WriteAll(pair.client, buf.data(), piece);
    for (size_t done = 0; done < kBig; done += piece) ReadAll(pair.client, buf.data(), piece);
    const double s = Seconds(start);
    peer.join();
    return 2.0 * kBig / s;
}

double RawRoundTrip() {
    RawPair pair;
    std::thread peer([&] {
        uint8_t in[16], out[22] = {};
        for (int i = 0; i < kRoundTrips; ++i) {
            if (!ReadAll(pair.server, in, 16) || !WriteAll(pair.server, out, 22)) return;
        }
    });
    uint8_t cmd[16] = {}, reply[22];
    const auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        WriteAll(pair.client, cmd, 16);
        ReadAll(pair.client, reply, 22);
    }
    const double s = Seconds(start);
    peer.join();
    return s / kRoundTrips;
}

double ThreadCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    fake::FakeTerminal terminal{fake::Options{1, 99}};
    const uint16_t port = terminal.Listen("127.0.0.1");
    Bytes payload(kBig);
    for (size_t i = 0; i < kBig; ++i) payload[i] = static_cast<uint8_t>(i * 31);
    terminal.SetHandler(0x70,
                        fake::Scripted(fake::Script{1, {Phase{Phase::RecvBig, 0, 0, {}, kBig}}}));
    terminal.SetHandler(0x71,
                        fake::Scripted(fake::Script{1, {Phase{Phase::SendBig, 0, 0, payload, 0}}}));
    terminal.SetHandler(0x72, fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 0, 1, {}, 0}}}));
    terminal.SetHandler(0x73, fake::Scripted(fake::Script{1, {}}));

    // Link and raw are taken in turn, so that a busy machine disturbs both alike. Throughput
    // is the best of a few rounds; each round trip is set against the raw one right after it.
    constexpr int kRounds = 3, kTripRounds = 7;
    double link = 0, idleShare = 0, raw = 0, bulk = 0;
    bench::Paired trip;
    bool ok = true;
    std::thread([&] {
        SetTranseiveCallback(nullptr);
        SetMachineIDX(1);
        if (!StartTcpX(kLoopback, port, 99, 1, 0)) {
            ok = false;
            return;
        }
        Bytes back(kBig);
        for (int round = 0; ok && round < kRounds; ++round) {
            auto start = Clock::now();
            ok = ok && SendCommandX(0x70, 0, 0, 5000) && SendBigDataX(payload.data(), kBig);
            ok = ok && SendCommandX(0x71, 0, 0, 5000) && RecBigDataX(back.data(), kBig, 5000);
            link = std::max(link, 2.0 * kBig / Seconds(start));
            ok = ok && back == payload;
            raw = std::max(raw, RawThroughput(kFrame));
            bulk = std::max(bulk, RawThroughput(64 << 10));
        }
        for (int round = 0; ok && round < kTripRounds; ++round) {
            const auto start = Clock::now();
            for (int i = 0; ok && i < kRoundTrips; ++i)
                ok = SendCommandX(0x72, 0, 0, 5000) && RecExeResultX(nullptr, nullptr, 5000);
            const double linkTrip = Seconds(start) / kRoundTrips;
            trip.Add(linkTrip, RawRoundTrip());
        }

        // The terminal acknowledges and then stays silent.
        SendCommandX(0x73, 0, 0, 5000);
        const double cpu = ThreadCpuSeconds();
        const auto start = Clock::now();
        RecExeResultX(nullptr, nullptr, 1500);
        idleShare = (ThreadCpuSeconds() - cpu) / Seconds(start);
        EndX();
    }).join();
    if (!ok) {
        std::fprintf(stderr, "link exchange failed\n");
        return 1;
    }

    std::printf(
        "baselines: a plain loopback TCP pair with TCP_NODELAY, no framing, blocking calls: 4 "
        "MiB out and back in 1026-byte and in 64 KiB pieces; a 16-byte send answered by one "
        "22-byte send (the acknowledgement and result together)\n");
    std::printf(
        "throughput  link %.1f MB/s; raw in frame-sized pieces %.1f MB/s, ratio %.2f; "
        "raw in 64 KiB pieces %.1f MB/s, ratio %.2f (target >= 0.60)\n",
        link / 1e6, raw / 1e6, link / raw, bulk / 1e6, link / bulk);
    std::printf(
        "round trip  link %.1f us, raw %.1f us (best rounds), ratio %.2f (median of %d rounds, "
        "each against the raw round beside it, %.2f-%.2f; target <= 1.50)\n",
        trip.BestMeasured() * 1e6, trip.BestBaseline() * 1e6, trip.Ratio(), trip.Rounds(),
        trip.LowestRatio(), trip.HighestRatio());
    std::printf("idle CPU    %.4f of wall time while waiting on a silent terminal\n", idleShare);
    return 0;
}
