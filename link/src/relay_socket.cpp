// TCP socket of the relay client.
#include "relay_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "wait_left.h"

namespace qz {

namespace {

// Wraps one IPv4 TCP socket whose waits end early when a cancel descriptor becomes readable.
// Create must come before Connect, which puts the socket back in its earlier blocking mode on
// success; Receive and Send then use it without blocking in the calls themselves. Connect and
// Receive share WaitFor, which keeps one deadline across interrupted polls. The object owns the
// descriptor until Release gives it up.
bool WouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

// Polls fd for events and the cancel descriptor; 1 ready, 0 time over, -1 cancelled or error.
int WaitFor(int fd, short events, int cancelFd, int ms) {
    // Fixed once, so that a poll restarted after a signal waits only for the time left.
    const SteadyTime deadline = DeadlineAfter(ms);
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int r = ::poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(MsLeft(deadline)));
        if (r < 0 && errno == EINTR) continue;
        // Cancel is tested before readiness, so it wins when both descriptors are ready.
        if (r < 0 || (cancelFd >= 0 && (p[1].revents & POLLIN))) return -1;
        // An error or hang-up on fd counts as ready too; the caller's next socket call finds out
        // which it was.
        if (r > 0) return 1;
        return 0;
    }
}

}  // namespace

RelaySocket::RelaySocket(RelayClock clock, int cancelFd)
    : clock_(std::move(clock)), cancelFd_(cancelFd), lastSend_(clock_()), lastReceive_(clock_()) {}

RelaySocket::~RelaySocket() {
    Close();
}

int RelaySocket::Create(uint16_t port) {
    // Closes an earlier socket first, so that calling Create again leaks no descriptor.
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) return 0;
    const int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        Close();
        return 0;
    }
    return 1;
}

int RelaySocket::Connect(uint32_t address, uint16_t port, int waitMs) {
    if (fd_ < 0) return 0;
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    int r = ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // An interrupted connect goes on in the background, so EINTR is waited for like EINPROGRESS.
    if (r != 0 && (errno == EINPROGRESS || errno == EALREADY || errno == EINTR)) {
        if (WaitFor(fd_, POLLOUT, cancelFd_, waitMs) != 1) return 0;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return 0;
        r = 0;
    }
    // EISCONN means the connection already stands, which counts as success.
    if (r != 0 && errno != EISCONN) return 0;
    return ::fcntl(fd_, F_SETFL, flags) == 0 ? 1 : 0;
}

void RelaySocket::ReadLocalAddress() {
    localPort_ = 0;
    localText_.clear();
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) localText_ = text;
    localPort_ = ntohs(a.sin_port);
}

int RelaySocket::Receive(uint8_t* buffer, size_t size, size_t* count, int waitMs) {
    *count = 0;
    if (fd_ < 0) return 0;
    const int ready = WaitFor(fd_, POLLIN, cancelFd_, waitMs);
    if (ready < 0) return 0;
    // Time over is a success with count 0, so the caller can tell an idle server from a lost one.
    if (ready == 0) return 1;
    // MSG_DONTWAIT keeps recv from blocking if the bytes poll announced are gone by now.
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n > 0) {
        *count = static_cast<size_t>(n);
        lastReceive_ = clock_();
        return 1;
    }
    if (n == 0) return 0;  // the server closed the connection
    return WouldBlock(errno) ? 1 : 0;
}

int RelaySocket::Send(const uint8_t* bytes, size_t length) {
    lastSend_ = clock_();
    if (fd_ < 0) return 0;
    // A partial send counts as failure, since part of a message is already in the stream.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    return ::send(fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(length)
               ? 1
               : 0;
}

// true switches O_NONBLOCK on and false switches it off; the other flags are kept.
void RelaySocket::SetBlocking(bool nonBlocking) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

int RelaySocket::WaitCancelled(int ms) const {
    pollfd p{cancelFd_, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r != 0 ? 1 : 0;
    }
}

void RelaySocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int RelaySocket::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace qz
