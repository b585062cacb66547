#include "config/mod_pingtest.h"

#include <arpa/inet.h>

#include "config/window_thread.h"

namespace Mod_PingTest {

namespace {

platform::IcmpEchoer*& Installed() {
    static platform::IcmpEchoer* echoer = nullptr;
    return echoer;
}

}  // namespace

platform::IcmpEchoer* SetIcmpEchoer(platform::IcmpEchoer* echoer) {
    platform::IcmpEchoer* old = Installed();
    Installed() = echoer;
    return old;
}

int32_t fnc_PingOnce(const QString& address, const QString& payload) {
    in_addr addr{};
    const QByteArray text = address.toLatin1();
    // Four decimal parts 0 to 255 and nothing else; the all-ones address is refused, since it
    // is the broadcast address and no single controller.
    if (address.size() > 15 || ::inet_pton(AF_INET, text.constData(), &addr) != 1 ||
        addr.s_addr == INADDR_NONE) {
        return platform::kEchoNoService;
    }
    static platform::SocketIcmpEchoer sockets;
    platform::IcmpEchoer* echoer = Installed() ? Installed() : &sockets;
    // The window stays alive through a run that pings controller after controller; not at every
    // ping, which would cost a transfer more than the ping. None on a polling worker.
    PumpWindowEvents();
    const QByteArray data = payload.toLatin1();
    const int32_t status = echoer->Echo(
        ntohl(addr.s_addr), std::string_view(data.constData(), data.size()), kPingTimeoutMs);
    PumpWindowEvents();
    return status;
}

int32_t fnc_Ping(const QString& address, int16_t tries) {
    const QString payload = QString::fromLatin1(kPingPayload);
    int32_t status = 0;
    int attempt = 0;
    do {
        status = fnc_PingOnce(address, payload);
        if (status == 0) break;
    } while (++attempt < tries);
    return status;
}

}  // namespace Mod_PingTest
