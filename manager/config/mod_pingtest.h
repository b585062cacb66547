// Mod_PingTest: whether a controller's IPv4 address answers an ICMP echo.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/icmp_echo.h"

namespace Mod_PingTest {

// Twenty characters: the digits 1 to 9 and 0, twice over.
inline constexpr const char* kPingPayload = "12345678901234567890";
inline constexpr int kPingTimeoutMs = 300;

// Installs the echo layer to use (null: the real sockets) and returns the previous one.
platform::IcmpEchoer* SetIcmpEchoer(platform::IcmpEchoer* echoer);

// One request: 0 answered; -1 for an address that is not dotted-decimal IPv4 (nothing is
// sent) or when no ICMP socket can be opened; else the failure status (time-out, unreachable).
// On the window's thread, window events run while it waits.
int32_t fnc_PingOnce(const QString& address, const QString& payload);

// Up to `tries` requests (one at least) until one is answered; the status of the last.
int32_t fnc_Ping(const QString& address, int16_t tries);

}  // namespace Mod_PingTest
