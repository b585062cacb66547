// Owner side of one reliable-UDP connection: staging of received bytes and the reader's window.
#include "rudp_stream.h"

#include <algorithm>
#include <cstring>

namespace qz {

int RudpStream::Open(RudpEndpoint local, RudpEndpoint remote, uint32_t now) {
    localNode_ = local;
    staged_ = 0;
    return RudpOpen(connection_, local, remote, local.port, now);
}

void RudpStream::Deliver(const uint8_t* datagram, size_t length, RudpEndpoint source, uint32_t now,
                         RudpOut& out) {
    RudpDeliver(connection_, datagram, length, source, localNode_, now, out);
}

void RudpStream::Stage() {
    staged_ +=
        connection_.receive.Get(staging_ + staged_, static_cast<uint32_t>(kRudpStaging - staged_));
}

int RudpStream::OnConnectionEvent(RudpConnection& c, RudpEvent event) {
    if (c.local != localNode_) return 0;
    // A passive open starts a new stream.
    if (event == RudpEvent::Opening && c.state == RudpState::Closed) staged_ = 0;
    if (event != RudpEvent::DataArrived) return 1;
    // What does not fit stays in the ring until a reader makes room.
    Stage();
    c.ownWindow = Window();
    return 1;
}

size_t RudpStream::Read(uint8_t* buffer, size_t n, uint32_t now, RudpOut& out) {
    const size_t c = std::min(n, staged_);
    if (c == 0) return 0;
    std::memcpy(buffer, staging_, c);
    std::memmove(staging_, staging_ + c, staged_ - c);
    staged_ -= c;
    Stage();
    RudpSetOwnWindow(connection_, Window(), now, out);
    return c;
}

size_t RudpStream::Write(const uint8_t* bytes, size_t n) {
    return connection_.send.Put(bytes, static_cast<uint32_t>(std::min<size_t>(n, 65535)));
}

}  // namespace qz
