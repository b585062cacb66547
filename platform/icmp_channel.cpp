/*
 * Carries ICMP messages over IPv4 through one socket. OpenIcmpChannel tries a datagram ICMP socket
 * first and falls back to a raw one; the channel it returns owns the descriptor and remembers
 * which kind it got, so that Receive delivers a bare ICMP message either way. Addresses are in
 * host byte order for callers and are swapped at the socket calls.
 */
#include "platform/icmp_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

class SocketChannel final : public IcmpChannel {
  public:
    SocketChannel(int fd, bool raw, uint16_t id) : fd_(fd), raw_(raw), id_(id) {}
    ~SocketChannel() override { ::close(fd_); }

    uint16_t Identifier() const override { return id_; }

    bool Send(uint32_t address, const uint8_t* message, size_t length) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(address);
        return ::sendto(fd_, message, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(length);
    }

    // Returns the bytes copied, 0 when the wait ends without a usable message (timeout, signal,
    // malformed header), or -1 on a socket error; from is written only when a message is
    // delivered.
    int Receive(uint8_t* buffer, size_t capacity, int timeoutMs, uint32_t* from) override {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) return r < 0 && errno != EINTR ? -1 : 0;
        uint8_t packet[1024];
        sockaddr_in sender{};
        socklen_t len = sizeof sender;
        // Readiness reported by poll can be gone by now; without MSG_DONTWAIT the read could then
        // block past timeoutMs.
        const ssize_t n = ::recvfrom(fd_, packet, sizeof packet, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&sender), &len);
        if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
        size_t skip = 0;
        if (raw_) {
            // A raw socket hands over the IP header too; its length is in the first byte.
            if (n < 1 || static_cast<size_t>(n) < static_cast<size_t>(packet[0] & 0x0F) * 4)
                return 0;
            // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20, so an 84-byte packet
            // leaves a 64-byte message.
            skip = static_cast<size_t>(packet[0] & 0x0F) * 4;
        }
        const size_t body = static_cast<size_t>(n) - skip;
        const size_t copy = body < capacity ? body : capacity;
        std::memcpy(buffer, packet + skip, copy);
        *from = ntohl(sender.sin_addr.s_addr);
        return static_cast<int>(copy);
    }

  private:
    int fd_;
    bool raw_;
    uint16_t id_;
};

}  // namespace

std::unique_ptr<IcmpChannel> OpenIcmpChannel(uint16_t preferredId) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        // A ping socket's bound port is the identifier its requests carry.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(preferredId);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            // Port 0 lets the kernel choose, so the identifier read back below can differ from
            // preferredId.
            local.sin_port = 0;
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        socklen_t len = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        return std::make_unique<SocketChannel>(fd, false, ntohs(local.sin_port));
    }
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketChannel>(fd, true, preferredId);
}

}  // namespace platform
