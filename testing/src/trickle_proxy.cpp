/*
 * Relays TCP connections to an upstream address, passing the PC's bytes on at once while the
 * upstream's bytes wait in a queue that is either flushed whole or handed back one byte at a time.
 * The constructor starts a thread for Accept, which gives each connection its own thread running
 * Serve. The loops poll with short time-outs and look at stop_, which the destructor sets before
 * it joins them. The pause is read anew on each round, so a change reaches connections already
 * open.
 */
#include "testing/trickle_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <stdexcept>

namespace fake {

namespace {

// How often the loops look at the stop flag.
constexpr int kLookMs = 20;

// Takes dotted IPv4 only: inet_pton looks up no names, so "localhost" throws.
sockaddr_in Address(const std::string& address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1)
        throw std::runtime_error("bad address " + address);
    return a;
}

}  // namespace

TrickleProxy::TrickleProxy(const std::string& address, uint16_t port,
                           const std::string& upstream_address, uint16_t upstream_port)
    : upstream_address_(upstream_address), upstream_port_(upstream_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Address(address, port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on " + address);
    }
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    // With port 0 the kernel picks a free port, so the real one is read back after bind.
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

TrickleProxy::~TrickleProxy() {
    stop_ = true;
    // The acceptor is joined first: after that nothing appends to sessions_, and the loop below
    // can walk it without the lock.
    acceptor_.join();
    for (std::thread& t : sessions_) t.join();
    ::close(listener_);
}

void TrickleProxy::Accept() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kLookMs) <= 0) continue;
        const int pc = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (pc < 0) continue;
        std::lock_guard hold(lock_);
        sessions_.emplace_back([this, pc] { Serve(pc); });
    }
}

void TrickleProxy::Serve(int pc) {
    const int terminal = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Address(upstream_address_, upstream_port_);
    if (::connect(terminal, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(terminal);
        ::close(pc);
        return;
    }
    const int one = 1;
    ::setsockopt(pc, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(terminal, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::deque<uint8_t> to_pc;
    // On the clock itself: a pause between whole milliseconds can be most of one short.
    std::chrono::steady_clock::time_point next_byte{};
    uint8_t buffer[4096];
    bool open = true;
    // Once the upstream has closed, the loop runs on until the queue is empty, so the PC still
    // gets the tail.
    while (!stop_ && (open || !to_pc.empty())) {
        pollfd p[2] = {{pc, POLLIN, 0}, {terminal, static_cast<short>(open ? POLLIN : 0), 0}};
        ::poll(p, 2, to_pc.empty() ? kLookMs : 1);
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(pc, buffer, sizeof buffer, 0);
            if (n <= 0) break;  // the PC has gone
            ::send(terminal, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(terminal, buffer, sizeof buffer, 0);
            if (n <= 0)
                open = false;
            else
                to_pc.insert(to_pc.end(), buffer, buffer + n);
        }
        const int pause = pause_ms_.load();
        if (pause == 0 && !to_pc.empty()) {
            const std::vector<uint8_t> all(to_pc.begin(), to_pc.end());
            ::send(pc, all.data(), all.size(), MSG_NOSIGNAL);
            to_pc.clear();
        } else if (!to_pc.empty() && std::chrono::steady_clock::now() >= next_byte) {
            ::send(pc, &to_pc.front(), 1, MSG_NOSIGNAL);
            to_pc.pop_front();
            ++trickled_;
            // Counted from after the send, so with a pause of 5 the next byte leaves no sooner
            // than 5 ms later. The initial next_byte is the clock's epoch, which lets the first
            // byte go at once.
            next_byte = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
        }
    }
    ::close(terminal);
    ::close(pc);
}

}  // namespace fake
