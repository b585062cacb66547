#include "config/mod_pingtest.h"

#include <arpa/inet.h>

#include <atomic>
#include <thread>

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
    const QByteArray data = payload.toLatin1();
    const uint32_t host = ntohl(addr.s_addr);
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    if (!CanRunWindowEvents()) return echoer->Echo(host, bytes, kPingTimeoutMs);
    // On the window's thread the echo waits on a thread of its own and the window's events run
    // meanwhile: an address that never answers holds the window, and the records the polling
    // visits hand it, for no part of its time-out.
    std::atomic<bool> done{false};
    int32_t status = platform::kEchoGeneralFailure;
    std::thread echo([&] {
        status = echoer->Echo(host, bytes, kPingTimeoutMs);
        done.store(true, std::memory_order_release);
        WakeWindowThread();
    });
    RunWindowEventsUntil([&done] { return done.load(std::memory_order_acquire); });
    echo.join();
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
