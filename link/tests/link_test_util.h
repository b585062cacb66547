// Small helpers shared by the link's end-to-end tests.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "testing/fake_terminal.h"

namespace linktest {

constexpr uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}
constexpr uint32_t kLocal1 = Ip(127, 0, 0, 1);
constexpr uint32_t kLocal2 = Ip(127, 0, 0, 2);

// Each link thread keeps its own selection; a fresh thread starts from none.
inline void OnNewThread(const std::function<void()>& body) {
    std::thread(body).join();
}

inline sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLocal1);
    a.sin_port = htons(port);
    return a;
}

// Binds the socket to a free port of 127.0.0.1 and gives that port.
inline uint16_t BindLoopback(int fd) {
    sockaddr_in a = LoopbackAddress(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A TCP listener on a free port of 127.0.0.1; `flags` adds to the socket type.
inline int LoopbackListener(uint16_t& port, int backlog = 4, int flags = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    port = BindLoopback(fd);
    ::listen(fd, backlog);
    return fd;
}

// A port that nobody listens on, on any address, held while the object lives. It is bound on
// every address, as the link's listen binds, so a port another process holds on another
// loopback address is never given out; and since it stays bound, no automatic bind elsewhere
// takes it meanwhile. SO_REUSEADDR and never listening let the link's listen bind it still,
// and a connect to it is refused.
class UnusedPort {
  public:
    UnusedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~UnusedPort() { ::close(fd_); }
    UnusedPort(const UnusedPort&) = delete;
    UnusedPort& operator=(const UnusedPort&) = delete;

    uint16_t port() const { return port_; }

    // Whether a listen on every address would be refused now (another socket listens on the
    // port): what tells a refused listen from one that timed out.
    bool ListenRefused() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port_);
        const bool refused =
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0;
        ::close(fd);
        return refused;
    }

  private:
    int fd_;
    uint16_t port_ = 0;
};

inline size_t Count(const std::vector<fake::Event>& events, fake::Event::Kind kind) {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [&](const fake::Event& e) { return e.kind == kind; }));
}

inline std::vector<size_t> DataSizes(const std::vector<fake::Event>& events) {
    std::vector<size_t> sizes;
    for (const auto& e : events)
        if (e.kind == fake::Event::DataReceived) sizes.push_back(e.size);
    return sizes;
}

inline int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

// Polls pred until it holds or the time runs out; for states that nothing signals.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto start = std::chrono::steady_clock::now();
    while (!pred()) {
        if (ElapsedMs(start) > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace linktest
