// TCP backend of a link: connect or listen, log in, and move bytes with an idle time-out.
#include "tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "comm_base.h"
#include "exchange_deadline.h"
#include "platform/pump.h"
#include "settings.h"
#include "trace.h"
#include "wait_left.h"

namespace qz {

namespace {

constexpr uint32_t kMaxCall = 65536;
constexpr uint32_t kDefaultSocketTimeoutMs = 5000;

bool WouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

// Waits for the event at most ms: 1 when it came, 0 when the time passed (or an interruption),
// -1 on a poll error.
int WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    if (r < 0) return errno == EINTR ? 0 : -1;
    return r > 0 ? 1 : 0;
}

bool SetCommonOptions(int fd) {
    const linger lg{1, 5};
    const int rcvbuf = 65536;
    const int one = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf) == 0 &&
           // Frames are small and answered one by one: do not hold them back.
           ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

// Non-blocking connect so that an unreachable terminal costs seconds, not minutes.
bool ConnectBounded(int fd, const sockaddr_in& addr, int timeoutMs) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (r != 0 && errno == EINPROGRESS) {
        const SteadyTime deadline = DeadlineAfter(timeoutMs);
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            const int64_t left = MsLeft(deadline);
            if (left <= 0) return false;
            r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
            if (r > 0) break;
            if (r < 0 && errno != EINTR) return false;
            PlatformPump();  // the host's window events run while the terminal is reached
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
        r = 0;
    }
    return r == 0 && ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

int TcpTransport::Start(int loginMode, OpenStep* failed) {
    if (!Connect(failed)) return 0;
    if (!link_.Login(loginMode)) {
        Abort();
        if (failed) *failed = OpenStep::Login;
        return 0;
    }
    return 1;
}

int TcpTransport::SetSocketTimeout(uint32_t ms) {
    const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    return ::setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
                   ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0
               ? 1
               : 0;
}

int TcpTransport::Connect(OpenStep* failed) {
    OpenStep ignored;
    if (!failed) failed = &ignored;
    Abort();

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(ipAddress_);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        *failed = OpenStep::Socket;
        return 0;
    }
    sock_ = fd;
    if (!SetCommonOptions(fd) || !SetSocketTimeout(kDefaultSocketTimeoutMs)) {
        *failed = OpenStep::SocketOption;
        Close();
        return 0;
    }

    if (ipAddress_ != 0) {
        if (!ConnectBounded(fd, addr, TcpConnectTimeoutMs())) {
            LinkTrace("tcp: connect to %u.%u.%u.%u:%u failed\r\n", ipAddress_ >> 24,
                      (ipAddress_ >> 16) & 255, (ipAddress_ >> 8) & 255, ipAddress_ & 255, port_);
            *failed = OpenStep::Connect;
            Close();
            return 0;
        }
        broken_ = 0;
        return 1;
    }

    // Listen mode: the terminal connects in. Wait on the listening socket itself, so that
    // nothing is left listening or accepting once the wait is over.
    const int one = 1;
    int accepted = -1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd, 1) == 0) {
        const SteadyTime deadline = DeadlineAfter(TcpListenTimeoutMs());
        for (int64_t left; accepted < 0 && (left = MsLeft(deadline)) > 0;) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
            if (r < 0 && errno != EINTR) break;
            if (r > 0)
                accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            else
                PlatformPump();
        }
    }
    if (accepted < 0) {
        LinkTrace("tcp: no terminal connected on port %u\r\n", port_);
        *failed = OpenStep::Connect;
        Close();
        return 0;
    }
    ::close(fd);
    sock_ = accepted;
    if (!SetCommonOptions(accepted) || !SetSocketTimeout(kDefaultSocketTimeoutMs)) {
        *failed = OpenStep::SocketOption;
        Close();
        return 0;
    }
    broken_ = 0;
    return 1;
}

void TcpTransport::Abort() {
    aheadAt_ = aheadEnd_ = 0;
    drained_ = true;
    receiveWaitMs_ = -1;
    if (sock_ < 0) return;
    const linger lg{1, 0};
    if (::setsockopt(sock_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) {
        Close();
        return;
    }
    ::close(sock_);
    sock_ = -1;
}

void TcpTransport::Close() {
    aheadAt_ = aheadEnd_ = 0;
    drained_ = true;
    receiveWaitMs_ = -1;
    if (sock_ < 0) return;
    ::shutdown(sock_, SHUT_WR);
    ::close(sock_);
    sock_ = -1;
}

int TcpTransport::NeedsReconnect() {
    if (broken_) return 1;
    // Bytes read ahead are bytes the socket held: a close behind them is not seen yet.
    if (aheadAt_ < aheadEnd_) return 0;
    pollfd p{sock_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return 0;
    char c;
    return ::recv(sock_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ? 1 : 0;
}

uint32_t TcpTransport::TakeAhead(uint8_t* out, uint32_t length) {
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(aheadEnd_ - aheadAt_));
    if (n == 0) return 0;  // out may be null for an empty read
    std::memcpy(out, ahead_.data() + aheadAt_, n);
    aheadAt_ += n;
    return n;
}

uint32_t TcpTransport::Read(void* buffer, uint32_t length, int timeoutMs) {
    if (broken_ && !Connect(nullptr)) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t moved = TakeAhead(p, length);
    if (moved > 0 && !link_.ReportProgress(moved, length)) return moved;
    SteadyTime idleEnd = DeadlineAfter(timeoutMs);
    // The first receive doubles as the reconnect test when it goes before any wait: nothing
    // read yet and the terminal closed in order means connect again and read from the new
    // connection.
    bool first = moved == 0 && !drained_;
    while (moved < length) {
        // A short answer is often followed by the next at once (an acknowledgement and the
        // result): one receive takes both, the rest waits here for the next read.
        const bool ahead = length - moved < ahead_.size();
        const uint32_t want =
            ahead ? static_cast<uint32_t>(ahead_.size()) : std::min(length - moved, kMaxCall);
        uint8_t* into = ahead ? ahead_.data() : p + moved;
        ssize_t r;
        if (drained_) {
            // The last receive emptied the socket: one call waits for the next bytes and takes
            // them, for one slice at most, so an answer costs a single call.
            const int64_t budget = WaitBudgetMs(idleEnd);
            if (budget <= 0 || !SetReceiveWait(budget)) {
                broken_ = 1;  // out of time: the stream may hold half a frame
                break;
            }
            r = ::recv(sock_, into, want, 0);
            if (r < 0 && WouldBlock(errno)) {
                // A quiet slice is progress reported too: the host runs its window events and
                // may cancel.
                if (link_.ReportProgress(moved, length)) continue;
                broken_ = 1;
                break;
            }
        } else {
            r = ::recv(sock_, into, want, MSG_DONTWAIT);
        }
        if (std::exchange(first, false) && r == 0) {
            if (!Connect(nullptr)) return 0;
            continue;
        }
        if (r > 0) {
            drained_ = static_cast<uint32_t>(r) < want;
            if (ahead) {
                aheadAt_ = 0;
                aheadEnd_ = static_cast<size_t>(r);
                moved += TakeAhead(p + moved, length - moved);
            } else {
                moved += static_cast<uint32_t>(r);
            }
            idleEnd = DeadlineAfter(timeoutMs);
            if (!link_.ReportProgress(moved, length)) break;
            continue;
        }
        if (r == 0 || !WouldBlock(errno)) {
            // Closed by the terminal, or a socket error: reconnect before the next transfer.
            broken_ = 1;
            break;
        }
        drained_ = true;
    }
    return moved;
}

bool TcpTransport::SetReceiveWait(int64_t ms) {
    if (ms == receiveWaitMs_) return true;
    const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    if (::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
    receiveWaitMs_ = ms;
    return true;
}

uint32_t TcpTransport::Write(const void* data, uint32_t length, int timeoutMs) {
    if (NeedsReconnect() && !Connect(nullptr)) return 0;
    return Send(data, length, timeoutMs);
}

uint32_t TcpTransport::WriteMore(const void* data, uint32_t length, int timeoutMs) {
    // A send after the terminal's close still succeeds, and the caller would count as delivered
    // what nobody took (a read's acknowledgement: the terminal sends the read again). A close
    // seen later fails the send itself. Either way the next command reconnects.
    if (NeedsReconnect()) {
        broken_ = 1;
        return 0;
    }
    return Send(data, length, timeoutMs);
}

uint32_t TcpTransport::Send(const void* data, uint32_t length, int timeoutMs) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t moved = 0;
    SteadyTime idleEnd = DeadlineAfter(timeoutMs);
    while (moved < length) {
        const ssize_t r = ::send(sock_, p + moved, std::min(length - moved, kMaxCall),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r > 0) {
            moved += static_cast<uint32_t>(r);
            idleEnd = DeadlineAfter(timeoutMs);
            if (!link_.ReportProgress(moved, length)) break;
            continue;
        }
        if (r < 0 && !WouldBlock(errno)) {
            broken_ = 1;
            break;
        }
        if (!Await(POLLOUT, idleEnd, moved, length)) break;
    }
    return moved;
}

bool TcpTransport::Await(short events, SteadyTime idleEnd, uint32_t moved, uint32_t length) {
    const int64_t budget = WaitBudgetMs(idleEnd);
    const int ready = budget > 0 ? WaitFor(sock_, events, static_cast<int>(budget)) : -1;
    // A quiet slice is progress reported too: the host runs its window events and may cancel.
    if (ready == 0 && link_.ReportProgress(moved, length)) return true;
    if (ready > 0) return true;
    // Out of time, cancelled or a socket error: the stream may hold half a frame, so the next
    // transfer connects again.
    broken_ = 1;
    return false;
}

}  // namespace qz
