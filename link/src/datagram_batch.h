// Datagrams taken from a UDP socket in one system call, each with its sender.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "rudp_engine.h"

namespace qz {

template <int Count, size_t Room>
struct DatagramBatch {
    uint8_t data[Count][Room];
    iovec iov[Count];
    sockaddr_in from[Count];
    mmsghdr m[Count];

    // Takes what is waiting without waiting itself; the number taken, or -1.
    int Take(int fd) {
        for (int i = 0; i < Count; ++i) {
            iov[i] = {data[i], Room};
            m[i] = {};
            m[i].msg_hdr.msg_name = &from[i];
            m[i].msg_hdr.msg_namelen = sizeof from[i];
            m[i].msg_hdr.msg_iov = &iov[i];
            m[i].msg_hdr.msg_iovlen = 1;
        }
        return ::recvmmsg(fd, m, Count, MSG_DONTWAIT, nullptr);
    }
    size_t Length(int i) const { return m[i].msg_len; }
    RudpEndpoint Source(int i) const {
        return {ntohl(from[i].sin_addr.s_addr), ntohs(from[i].sin_port)};
    }
};

}  // namespace qz
