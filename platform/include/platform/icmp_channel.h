// A channel for ICMP messages of our own making: an unprivileged ping socket, or a raw socket
// when ping sockets are not allowed and the process may open raw ones. Messages go out and
// come back without their IP header either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class IcmpChannel {
  public:
    virtual ~IcmpChannel() = default;
    // The echo identifier the channel's requests carry (a ping socket chooses its own).
    virtual uint16_t Identifier() const = 0;
    // Sends one ICMP message to an IPv4 address (host order, first octet high).
    virtual bool Send(uint32_t address, const uint8_t* message, size_t length) = 0;
    // Receives one ICMP message, waiting at most timeoutMs; its length, 0 on time-out, -1 on
    // error. from receives the sender's address.
    virtual int Receive(uint8_t* buffer, size_t capacity, int timeoutMs, uint32_t* from) = 0;
};

// A socket channel; preferredId is the identifier to ask for. Null when no socket can be had.
std::unique_ptr<IcmpChannel> OpenIcmpChannel(uint16_t preferredId);

}  // namespace platform
