// One ICMP echo request and its reply: an unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP),
// or a raw socket when the ping socket is not allowed and the process may open raw ones.
// A reply counts only when it comes from the address asked, with our identifier, our
// sequence number and our payload.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Results. The non-zero failures use the IP_STATUS numbers, so that a logged failure reads as
// the well-known code.
inline constexpr int32_t kEchoSuccess = 0;
inline constexpr int32_t kEchoNoService = -1;  // no ICMP socket could be opened
inline constexpr int32_t kEchoDestNetUnreachable = 11002;
inline constexpr int32_t kEchoDestHostUnreachable = 11003;
inline constexpr int32_t kEchoDestProtUnreachable = 11004;
inline constexpr int32_t kEchoDestPortUnreachable = 11005;
inline constexpr int32_t kEchoTimedOut = 11010;
inline constexpr int32_t kEchoTtlExpired = 11013;
inline constexpr int32_t kEchoGeneralFailure = 11050;

// Sends one echo request to an IPv4 address (host order, first octet in the high byte) and
// waits at most timeout_ms for its answer.
int32_t IcmpEcho(uint32_t address, std::string_view payload, int timeout_ms);

// The seam that callers hold, so that tests can stand in for the network.
class IcmpEchoer {
  public:
    virtual ~IcmpEchoer() = default;
    virtual int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) = 0;
};

class SocketIcmpEchoer : public IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) override {
        return IcmpEcho(address, payload, timeout_ms);
    }
};

}  // namespace platform
