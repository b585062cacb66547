// One ICMP echo request and its reply: an unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP),
// or a raw socket when the ping socket is not allowed and the process may open raw ones.
// A reply counts only when it comes from the address asked, with our identifier, our
// sequence number and our payload.
#pragma once

#include <cstdint>
#include <memory>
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

// An echo whose request has left and whose answer is still awaited. One thread at a time may
// wait for it, on any thread.
class EchoInFlight {
  public:
    virtual ~EchoInFlight() = default;
    // Waits for the answer until the echo's time-out, counted from its request.
    virtual int32_t Wait() = 0;
};

// An echo begun: how it ended, or, when its answer had not come within the first wait, the
// rest of it.
struct EchoBegun {
    int32_t status = kEchoGeneralFailure;
    std::unique_ptr<EchoInFlight> rest;
};

// Sends the request from the calling thread's socket and waits there at most quick_ms for its
// answer. The thread must not begin or make another echo while the rest is waited for: the
// rest is read from its socket.
EchoBegun BeginIcmpEcho(uint32_t address, std::string_view payload, int timeout_ms, int quick_ms);

// The seam that callers hold, so that tests can stand in for the network.
class IcmpEchoer {
  public:
    virtual ~IcmpEchoer() = default;
    virtual int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) = 0;
    // The echo split as BeginIcmpEcho splits it. By default nothing is sent here and the rest
    // is the whole Echo, made where the rest is waited for.
    virtual EchoBegun Begin(uint32_t address, std::string_view payload, int timeout_ms,
                            int quick_ms);
};

class SocketIcmpEchoer : public IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) override {
        return IcmpEcho(address, payload, timeout_ms);
    }
    EchoBegun Begin(uint32_t address, std::string_view payload, int timeout_ms,
                    int quick_ms) override {
        return BeginIcmpEcho(address, payload, timeout_ms, quick_ms);
    }
};

}  // namespace platform
