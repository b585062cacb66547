#include "config/mod_pingtest.h"

#include <arpa/inet.h>

#include "config/job_thread.h"
#include "config/window_thread.h"

namespace Mod_PingTest {

namespace {

platform::IcmpEchoer*& Installed() {
    static platform::IcmpEchoer* echoer = nullptr;
    return echoer;
}

// How long the window's thread waits for an echo before it runs its events: a terminal on the
// LAN answers well within it, and an event pass, or a hand-over to another thread, for every
// ping of a run costs more than the echo.
constexpr int kQuickWaitMs = 2;

// The thread the window's echoes wait on. It outlives each echo, so that its ICMP socket (and,
// for a raw one, its filter program) is opened once rather than for every ping: Enroll User
// pings at every acquisition.
JobThread& WindowEchoThread() {
    static JobThread thread;
    return thread;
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
    // On the window's thread a quick answer is taken there; the wait for a slow one goes to a
    // thread of its own and the window's events run meanwhile: an address that never answers
    // holds the window, and the records the polling visits hand it, for no part of its
    // time-out.
    JobThread& shared = WindowEchoThread();
    if (shared.Busy()) {
        // A ping the window's events started while the shared thread waits for another: the
        // window's socket is that one's until its rest is in, so this one is made beside.
        JobThread beside;
        int32_t status = platform::kEchoGeneralFailure;
        beside.Run([&] { status = echoer->Echo(host, bytes, kPingTimeoutMs); });
        return status;
    }
    platform::EchoBegun begun = echoer->Begin(host, bytes, kPingTimeoutMs, kQuickWaitMs);
    if (!begun.rest) {
        PumpWindowEvents();  // a run of quick answers still lets the window's events run
        return begun.status;
    }
    int32_t status = platform::kEchoGeneralFailure;
    shared.Run([&] { status = begun.rest->Wait(); });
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
