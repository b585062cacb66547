// Free loopback ports for a door-phone test, handed to the library through its settings.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace voip {

struct VoipPorts {
    uint16_t signal = 0;
    uint16_t rtp = 0;  // RTCP on the next one
};

// A UDP socket bound to 127.0.0.1:port, -1 when the port is taken.
inline int BindableUdp(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline uint16_t PortOf(int fd) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    return ntohs(sin.sin_port);
}

// One free port for signalling and a free even pair for RTP and RTCP, all on loopback only,
// where the library binds them (QZ_VOIP_BIND). The pairs are tried from a place of this
// process's own, so that tests running side by side rarely try the same one.
inline VoipPorts UseFreeVoipPorts() {
    constexpr int kFirst = 20000, kPairs = 20000;  // 20000-59999
    VoipPorts p;
    const int s = BindableUdp(0);
    p.signal = PortOf(s);
    close(s);
    for (int i = 0, at = getpid() % kPairs; i < kPairs && p.rtp == 0; ++i, at = (at + 1) % kPairs) {
        const auto r = static_cast<uint16_t>(kFirst + at * 2);
        if (r == p.signal || r + 1 == p.signal) continue;
        const int a = BindableUdp(r), b = BindableUdp(static_cast<uint16_t>(r + 1));
        if (a >= 0) close(a);
        if (b >= 0) close(b);
        if (a >= 0 && b >= 0) p.rtp = r;
    }
    setenv("QZ_VOIP_BIND", "127.0.0.1", 1);
    setenv("QZ_VOIP_SIGNAL_PORT", std::to_string(p.signal).c_str(), 1);
    setenv("QZ_VOIP_RTP_PORT", std::to_string(p.rtp).c_str(), 1);
    setenv("QZ_VOIP_RTCP_PORT", std::to_string(p.rtp + 1).c_str(), 1);
    return p;
}

}  // namespace voip
