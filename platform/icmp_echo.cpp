#include "platform/icmp_echo.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/internet_checksum.h"
#include "platform/pump.h"
#include "platform/steady_clock.h"

namespace platform {

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr size_t kIcmpHeader = 8;
// The longest the wait for a reply goes without running the host's window events.
constexpr int64_t kEchoWaitSliceMs = 50;

std::atomic<uint16_t> g_sequence{0};

int32_t UnreachableStatus(uint8_t type, uint8_t code) {
    if (type == kTimeExceeded) return kEchoTtlExpired;
    switch (code) {
        case 0:
            return kEchoDestNetUnreachable;
        case 2:
            return kEchoDestProtUnreachable;
        case 3:
            return kEchoDestPortUnreachable;
        default:
            return kEchoDestHostUnreachable;
    }
}

// A raw socket is handed every ICMP message the host receives: in the kernel, keep only echo
// replies with our identifier and the errors that quote a request of ours (an IP header
// without options, then our echo request's header). The type filter runs before the kernel
// copies a message for the socket, the program after it. Anything else queued here would wait
// for this thread's next echo, which reads it first; a burst of other hosts' errors could fill
// the queue and drop our reply.
void KeepOwnReplies(int fd, uint16_t id) {
    const icmp_filter types{~(1u << kEchoReply | 1u << kUnreachable | 1u << kTimeExceeded)};
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types);
    constexpr uint32_t kQuoted = kIcmpHeader;  // the quoted IP header, after the error's own
    constexpr uint32_t kQuotedIcmp = kQuoted + 20;
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X: the IP header's length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // the ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoReply, 0, 2),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // the reply's identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 10, 11),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kUnreachable, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTimeExceeded, 0, 9),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted),  // version and header length
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x45, 0, 7),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted + 9),  // the protocol
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 5),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuotedIcmp),  // the quoted type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoRequest, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, kQuotedIcmp + 4),  // the quoted identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// An ICMP socket, kept by its thread from one echo to the next: a polling worker pings its
// terminal at every visit, and a new socket each time costs more than the echo itself.
class Socket {
  public:
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Opens the socket if it is not open (again after a failure); false when none can be had.
    bool Open() {
        if (fd_ >= 0) return true;
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw_ = false;
        id_ = 0;
        if (fd_ >= 0) {
            const int on = 1;
            ::setsockopt(fd_, SOL_IP, IP_RECVERR, &on, sizeof on);
            return true;
        }
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) return false;
        raw_ = true;
        // One identifier per socket, so that each thread's filter passes its own replies only.
        static std::atomic<uint16_t> sockets{0};
        id_ = static_cast<uint16_t>(::getpid() ^ (++sockets * 0x9E37u));
        KeepOwnReplies(fd_, id_);
        return true;
    }
    int fd() const { return fd_; }
    bool raw() const { return raw_; }
    // The identifier the requests carry: for a ping socket the port the kernel gave it at its
    // first request (0 before that), which it puts in the field itself.
    uint16_t id() {
        if (!raw_ && id_ == 0) {
            sockaddr_in local{};
            socklen_t len = sizeof local;
            if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0)
                id_ = ntohs(local.sin_port);
        }
        return id_;
    }

  private:
    int fd_ = -1;
    bool raw_ = false;
    uint16_t id_ = 0;
};

Socket& ThreadSocket() {
    thread_local Socket socket;
    return socket;
}

// What one received datagram means for the request in flight.
enum class Match { Other, Reply, Error };

struct Request {
    uint32_t address;  // network order
    uint16_t id;
    uint16_t seq;
    std::string_view payload;
};

// icmp: an ICMP message (no IP header) that came from `from`.
Match Inspect(const Request& req, uint32_t from, const uint8_t* icmp, size_t len, bool check_id,
              int32_t* status) {
    if (len < kIcmpHeader) return Match::Other;
    const uint8_t type = icmp[0];
    if (type == kEchoReply) {
        if (from != req.address) return Match::Other;
        if ((check_id && GetBe16(icmp + 4) != req.id) || GetBe16(icmp + 6) != req.seq) {
            return Match::Other;
        }
        if (len - kIcmpHeader != req.payload.size() ||
            std::memcmp(icmp + kIcmpHeader, req.payload.data(), req.payload.size()) != 0) {
            return Match::Other;
        }
        *status = kEchoSuccess;
        return Match::Reply;
    }
    if (type == kUnreachable || type == kTimeExceeded) {
        // The error quotes our request: its IP header, then at least 8 bytes of our ICMP header.
        const uint8_t* inner = icmp + kIcmpHeader;
        const size_t inner_len = len - kIcmpHeader;
        if (inner_len < 20) return Match::Other;
        const size_t ihl = static_cast<size_t>(inner[0] & 0x0F) * 4;
        if (ihl < 20 || inner_len < ihl + kIcmpHeader || inner[9] != IPPROTO_ICMP) {
            return Match::Other;
        }
        uint32_t dst;
        std::memcpy(&dst, inner + 16, 4);
        const uint8_t* orig = inner + ihl;
        if (dst != req.address || orig[0] != kEchoRequest || GetBe16(orig + 4) != req.id ||
            GetBe16(orig + 6) != req.seq) {
            return Match::Other;
        }
        *status = UnreachableStatus(type, icmp[1]);
        return Match::Error;
    }
    return Match::Other;
}

// An error the kernel queued for a ping socket (IP_RECVERR).
bool ReadQueuedError(int fd, const Request& req, int32_t* status) {
    uint8_t data[576];
    uint8_t control[512];
    sockaddr_in from{};
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err err;
        std::memcpy(&err, CMSG_DATA(c), sizeof err);
        if (err.ee_origin != SO_EE_ORIGIN_ICMP) continue;
        // The queued datagram is our own request; its sequence tells which request it was.
        if (static_cast<size_t>(n) < kIcmpHeader || GetBe16(data + 6) != req.seq) continue;
        if (from.sin_addr.s_addr != req.address) continue;
        *status = UnreachableStatus(err.ee_type, err.ee_code);
        return true;
    }
    return false;
}

using Clock = std::chrono::steady_clock;

// Sends req's request; kEchoSuccess when it left, else the failure. A ping socket's identifier
// is its port, which the kernel puts in the request: req takes it once the request has left.
int32_t SendRequest(Socket& sock, Request& req) {
    req.seq = ++g_sequence;
    if (sock.raw()) req.id = sock.id();
    std::vector<uint8_t> packet(kIcmpHeader + req.payload.size());
    packet[0] = kEchoRequest;
    PutBe16(&packet[4], req.id);
    PutBe16(&packet[6], req.seq);
    std::copy(req.payload.begin(), req.payload.end(), packet.begin() + kIcmpHeader);
    PutBe16(&packet[2], InternetChecksum(packet.data(), packet.size()));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = req.address;
    if (::sendto(sock.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0) {
        if (errno == ENETUNREACH) return kEchoDestNetUnreachable;
        if (errno == EHOSTUNREACH) return kEchoDestHostUnreachable;
        return kEchoGeneralFailure;
    }
    if (!sock.raw()) req.id = sock.id();
    return kEchoSuccess;
}

// Waits for req's answer until `deadline`; kEchoTimedOut when it has not come by then. With
// `pump` the host's window events run between slices of the wait.
int32_t AwaitReply(Socket& sock, const Request& req, Clock::time_point deadline, bool pump) {
    const int fd = sock.fd();
    uint8_t buf[65536];
    // On loopback the answer is often queued before sendto returns: one look before the first
    // wait saves a system call.
    bool look_first = true;
    for (;;) {
        const int64_t left = MsLeft(deadline);
        if (left == 0) return kEchoTimedOut;
        int32_t status = kEchoGeneralFailure;
        if (!std::exchange(look_first, false)) {
            pollfd p{fd, POLLIN, 0};
            const int r =
                ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kEchoWaitSliceMs)));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return kEchoGeneralFailure;
            if (r == 0) {
                // The host's window events run between slices; the deadline above ends the wait.
                if (pump) PlatformPump();
                continue;
            }
            if ((p.revents & POLLERR) && !sock.raw()) {
                if (ReadQueuedError(fd, req, &status)) return status;
                continue;
            }
        }
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) continue;
        const uint8_t* icmp = buf;
        size_t len = static_cast<size_t>(n);
        if (sock.raw()) {
            // A raw socket hands over the IP header too.
            if (len < 20) continue;
            const size_t ihl = static_cast<size_t>(buf[0] & 0x0F) * 4;
            if (ihl < 20 || len < ihl) continue;
            icmp += ihl;
            len -= ihl;
        }
        if (Inspect(req, from.sin_addr.s_addr, icmp, len, sock.raw(), &status) != Match::Other) {
            return status;
        }
    }
}

Clock::time_point Deadline(int timeout_ms) {
    return Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

// The rest of an echo begun on a thread's socket. The socket is that thread's, which waits
// for the rest before it uses the socket again.
class SocketEchoInFlight : public EchoInFlight {
  public:
    SocketEchoInFlight(Socket& sock, const Request& req, std::string_view payload,
                       Clock::time_point deadline)
        : sock_(sock), payload_(payload), req_(req), deadline_(deadline) {
        req_.payload = payload_;
    }
    int32_t Wait() override { return AwaitReply(sock_, req_, deadline_, true); }

  private:
    Socket& sock_;
    std::string payload_;
    Request req_;
    Clock::time_point deadline_;
};

// The whole echo, made where the rest is waited for.
class DeferredEcho : public EchoInFlight {
  public:
    DeferredEcho(IcmpEchoer& echoer, uint32_t address, std::string_view payload, int timeout_ms)
        : echoer_(echoer), address_(address), payload_(payload), timeout_ms_(timeout_ms) {}
    int32_t Wait() override { return echoer_.Echo(address_, payload_, timeout_ms_); }

  private:
    IcmpEchoer& echoer_;
    uint32_t address_;
    std::string payload_;
    int timeout_ms_;
};

}  // namespace

int32_t IcmpEcho(uint32_t address, std::string_view payload, int timeout_ms) {
    Socket& sock = ThreadSocket();
    if (!sock.Open()) return kEchoNoService;
    Request req{htonl(address), 0, 0, payload};
    if (const int32_t sent = SendRequest(sock, req); sent != kEchoSuccess) return sent;
    return AwaitReply(sock, req, Deadline(timeout_ms), true);
}

EchoBegun BeginIcmpEcho(uint32_t address, std::string_view payload, int timeout_ms, int quick_ms) {
    Socket& sock = ThreadSocket();
    if (!sock.Open()) return {kEchoNoService, nullptr};
    Request req{htonl(address), 0, 0, payload};
    if (const int32_t sent = SendRequest(sock, req); sent != kEchoSuccess) return {sent, nullptr};
    const Clock::time_point deadline = Deadline(timeout_ms);
    const Clock::time_point quick = std::min(deadline, Deadline(quick_ms));
    // No window events run in the first wait: one of them could begin another echo here.
    const int32_t status = AwaitReply(sock, req, quick, false);
    if (status != kEchoTimedOut || quick == deadline) return {status, nullptr};
    return {status, std::make_unique<SocketEchoInFlight>(sock, req, payload, deadline)};
}

EchoBegun IcmpEchoer::Begin(uint32_t address, std::string_view payload, int timeout_ms, int) {
    return {kEchoTimedOut, std::make_unique<DeferredEcho>(*this, address, payload, timeout_ms)};
}

}  // namespace platform
