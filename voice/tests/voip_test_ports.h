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

// One free port for signalling and a free even pair for RTP and RTCP, all on loopback only.
inline VoipPorts UseFreeVoipPorts() {
    VoipPorts p;
    const int s = BindableUdp(0);
    p.signal = PortOf(s);
    close(s);
    for (uint16_t r = static_cast<uint16_t>(20000 + getpid() % 20000 * 2);; r += 2) {
        const int a = BindableUdp(r), b = BindableUdp(r + 1);
        if (a >= 0) close(a);
        if (b >= 0) close(b);
        if (a >= 0 && b >= 0) {
            p.rtp = r;
            break;
        }
    }
    setenv("QZ_VOIP_BIND", "127.0.0.1", 1);
    setenv("QZ_VOIP_SIGNAL_PORT", std::to_string(p.signal).c_str(), 1);
    setenv("QZ_VOIP_RTP_PORT", std::to_string(p.rtp).c_str(), 1);
    setenv("QZ_VOIP_RTCP_PORT", std::to_string(p.rtp + 1).c_str(), 1);
    return p;
}

}  // namespace voip
