// Link speed against plain loopback sockets, measured in one run and printed as ratios:
//   throughput  4 MiB out with SendBigDataX and back with RecBigDataX, against a plain socket
//               moving the same bytes in the link's own pieces (16 frames per write) from and
//               into 4 MiB buffers as the link's caller and terminal do, the median of fifteen
//               such pairs after an untimed one; target at least 0.6
//   round trip  SendCommandX + RecExeResultX, against a 16-byte / 22-byte ping-pong taken
//               right after it, the median of nine such pairs; target at most 1.5 times the
//               raw time
//   idle CPU    CPU time of a thread waiting on a silent terminal, as a share of wall time;
//               target close to zero
// Both sides have the same placement: the calling thread is the same, and each peer is one
// thread that lives through every round (the fake terminal's session, the raw peer). Every
// thread of the run is pinned to one vCPU, the last the process may use: unpinned, the ratios
// follow which vCPUs the scheduler gives each side's threads (within one run the throughput's
// rounds read 0.37 to 0.79, the round trip's 0.8 to 2.8), not the link. --cpu N pins them to
// vCPU N instead; --unpinned leaves the placement to the scheduler.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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
constexpr size_t kFramePayload = 1020;
// The link joins this many frames into one write.
constexpr size_t kLinkPiece = 16 * kFrame;
// What the link puts on the wire for kBig bytes of payload each way.
constexpr size_t kWireBytes =
    kBig + (kBig + kFramePayload - 1) / kFramePayload * (kFrame - kFramePayload);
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

// A connected loopback pair with TCP_NODELAY on both ends and the link's receive buffer on the
// PC's.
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
        // The receive buffer every link socket has, set before the connection as the link does.
        const int rcvbuf = 65536;
        ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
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

// The raw peer: one thread on one socket pair for the whole run, as the fake terminal serves
// the link from one session thread. Each request is 16 bytes: a ping is answered with 22, a
// bulk request (first byte 1) is followed by kWireBytes in, sent back in the link's pieces.
// Like the terminal, it takes the bytes into a buffer of the whole size and sends them from
// another, so that both sides touch the memory the link's ends touch.
class RawPeer {
  public:
    RawPeer()
        : thread_([this] {
              uint8_t in[16], out[22] = {};
              std::vector<uint8_t> taken(kWireBytes), sent(kWireBytes, 0x5A);
              while (ReadAll(pair_.server, in, 16)) {
                  if (in[0] != 1) {
                      if (!WriteAll(pair_.server, out, 22)) return;
                      continue;
                  }
                  for (size_t done = 0, n; done < kWireBytes; done += n)
                      if (!ReadAll(pair_.server, taken.data() + done, n = Piece(done))) return;
                  for (size_t done = 0, n; done < kWireBytes; done += n)
                      if (!WriteAll(pair_.server, sent.data() + done, n = Piece(done))) return;
              }
          }) {}
    ~RawPeer() {
        ::shutdown(pair_.client, SHUT_WR);
        thread_.join();
    }

    // kWireBytes out of one whole-size buffer and back into another, in the link's pieces;
    // seconds.
    double Throughput() {
        uint8_t cmd[16] = {1};
        const auto start = Clock::now();
        WriteAll(pair_.client, cmd, 16);
        for (size_t done = 0, n; done < kWireBytes; done += n)
            WriteAll(pair_.client, out_.data() + done, n = Piece(done));
        for (size_t done = 0, n; done < kWireBytes; done += n)
            ReadAll(pair_.client, in_.data() + done, n = Piece(done));
        return Seconds(start);
    }

    // Seconds per exchange.
    double RoundTrip() {
        uint8_t cmd[16] = {}, reply[22];
        const auto start = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            WriteAll(pair_.client, cmd, 16);
            ReadAll(pair_.client, reply, 22);
        }
        return Seconds(start) / kRoundTrips;
    }

  private:
    static size_t Piece(size_t done) { return std::min(kLinkPiece, kWireBytes - done); }

    RawPair pair_;
    std::vector<uint8_t> out_ = std::vector<uint8_t>(kWireBytes, 0x33);
    std::vector<uint8_t> in_ = std::vector<uint8_t>(kWireBytes);
    std::thread thread_;
};

double ThreadCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pins the calling thread, and every thread it starts from now on, to vCPU `cpu`.
bool Pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

int LastUsableCpu() {
    cpu_set_t set;
    int last = -1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) last = c;
    return last;
}

// `job` on a thread of its own with the link connected to a fresh fake terminal, whose threads
// start here and so share this thread's placement; false when the link failed.
bool WithTerminal(const Bytes& payload, const std::function<bool()>& job) {
    fake::FakeTerminal terminal{fake::Options{1, 99}};
    const uint16_t port = terminal.Listen("127.0.0.1");
    terminal.SetHandler(0x70,
                        fake::Scripted(fake::Script{1, {Phase{Phase::RecvBig, 0, 0, {}, kBig}}}));
    terminal.SetHandler(0x71,
                        fake::Scripted(fake::Script{1, {Phase{Phase::SendBig, 0, 0, payload, 0}}}));
    terminal.SetHandler(0x72, fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 0, 1, {}, 0}}}));
    terminal.SetHandler(0x73, fake::Scripted(fake::Script{1, {}}));
    bool ok = false;
    std::thread([&] {
        SetTranseiveCallback(nullptr);
        SetMachineIDX(1);
        if (!StartTcpX(kLoopback, port, 99, 1, 0)) return;
        ok = job();
        EndX();
    }).join();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool unpinned = argc == 2 && std::string(argv[1]) == "--unpinned";
    const int cpu =
        argc == 3 && std::string(argv[1]) == "--cpu" ? std::atoi(argv[2]) : LastUsableCpu();
    std::string placement =
        unpinned ? "unpinned" : "every thread pinned to vCPU " + std::to_string(cpu);
    placement +=
        "; the link and the raw socket are driven from the same thread, and each peer "
        "is one long-lived thread";
    // Set before any thread starts, so that every thread of the run inherits it.
    if (!unpinned && !Pin(cpu)) {
        std::fprintf(stderr, "cannot pin to vCPU %d\n", cpu);
        return 1;
    }

    Bytes payload(kBig);
    for (size_t i = 0; i < kBig; ++i) payload[i] = static_cast<uint8_t>(i * 31);

    // Link and raw are taken in turn, so that a busy machine disturbs both alike, and each link
    // round is set against the raw round right after it.
    constexpr int kRounds = 15, kTripRounds = 9;
    double idleShare = 0;
    // Throughput as the raw time over the link's time: the link's share of the raw speed.
    bench::Paired speed, trip;
    bool ok = WithTerminal(payload, [&] {
        RawPeer raw;
        Bytes back(kBig);
        bool done = true;
        // A first round of each, untimed, so that no side is timed on its first touch of the
        // memory it moves.
        for (int round = -1; done && round < kRounds; ++round) {
            const auto start = Clock::now();
            done = SendCommandX(0x70, 0, 0, 5000) && SendBigDataX(payload.data(), kBig);
            done = done && SendCommandX(0x71, 0, 0, 5000) && RecBigDataX(back.data(), kBig, 5000);
            const double link = Seconds(start);
            done = done && back == payload;
            const double r = raw.Throughput();
            if (round >= 0) speed.Add(r, link);
        }
        // The terminal acknowledges and then stays silent.
        SendCommandX(0x73, 0, 0, 5000);
        const double cpu_before = ThreadCpuSeconds();
        const auto start = Clock::now();
        RecExeResultX(nullptr, nullptr, 1500);
        idleShare = (ThreadCpuSeconds() - cpu_before) / Seconds(start);
        return done;
    });
    ok = ok && WithTerminal(payload, [&] {
             RawPeer raw;
             bool done = true;
             for (int round = 0; done && round < kTripRounds; ++round) {
                 const auto start = Clock::now();
                 for (int i = 0; done && i < kRoundTrips; ++i)
                     done = SendCommandX(0x72, 0, 0, 5000) && RecExeResultX(nullptr, nullptr, 5000);
                 const double linkTrip = Seconds(start) / kRoundTrips;
                 trip.Add(linkTrip, raw.RoundTrip());
             }
             return done;
         });
    if (!ok) {
        std::fprintf(stderr, "link exchange failed\n");
        return 1;
    }

    std::printf("placement: %s\n", placement.c_str());
    if (!unpinned)
        std::printf(
            "pinned: the caller, the link's threads and the peer take turns on one vCPU, so the "
            "throughput ratio is the raw socket's processor time per byte over the link's, both "
            "ends' work counted; it reads lower than an unpinned run, where each side's threads "
            "run on vCPUs of their own\n");
    std::printf(
        "baselines: a plain loopback TCP pair with TCP_NODELAY and the link's 64 KiB receive "
        "buffer on the PC's end, no framing, blocking calls: the link's wire bytes for 4 MiB out "
        "and back in its own pieces (16 frames, %zu bytes), sent from and received into buffers "
        "of the whole size on both ends, as the link's caller and the terminal use; a "
        "16-byte send answered by one 22-byte send (the acknowledgement and result together)\n",
        kLinkPiece);
    std::printf(
        "throughput  link %.1f MB/s, raw %.1f MB/s (best rounds, payload); the link's share of "
        "the raw speed %.2f (median of %d rounds, each against the raw round beside it, "
        "%.2f-%.2f; target >= 0.60)\n",
        2.0 * kBig / speed.BestBaseline() / 1e6, 2.0 * kBig / speed.BestMeasured() / 1e6,
        speed.Ratio(), speed.Rounds(), speed.LowestRatio(), speed.HighestRatio());
    std::printf(
        "round trip  link %.1f us, raw %.1f us (best rounds), ratio %.2f (median of %d rounds, "
        "each against the raw round beside it, %.2f-%.2f; target <= 1.50)\n",
        trip.BestMeasured() * 1e6, trip.BestBaseline() * 1e6, trip.Ratio(), trip.Rounds(),
        trip.LowestRatio(), trip.HighestRatio());
    std::printf("idle CPU    %.4f of wall time while waiting on a silent terminal\n", idleShare);
    return 0;
}
