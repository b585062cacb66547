// One reliable-UDP connection with the staging buffer a reader takes its bytes from: the owner
// side of the engine, still without thread, socket or clock. The socket and the tests' peers
// drive it with datagrams and ticks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rudp_engine.h"

namespace qz {

constexpr size_t kRudpStaging = 1500;

class RudpStream final : private RudpOwner {
  public:
    RudpStream() = default;
    RudpStream(const RudpStream&) = delete;
    RudpStream& operator=(const RudpStream&) = delete;

    // Active open from local to remote, with the local port as given. 1/0.
    int Open(RudpEndpoint local, RudpEndpoint remote, uint32_t now);
    // A closed stream waits for the peer's SYN on local.
    void Listen(RudpEndpoint local) { localNode_ = local; }
    void Deliver(const uint8_t* datagram, size_t length, RudpEndpoint source, uint32_t now,
                 RudpOut& out);
    void Tick(uint32_t now, RudpOut& out) { RudpTimers(connection_, now, out); }
    int64_t WakeIn(uint32_t now) const { return RudpWakeIn(connection_, now); }

    // Takes up to n received bytes; a reader that frees room may send an acknowledgement.
    size_t Read(uint8_t* buffer, size_t n, uint32_t now, RudpOut& out);
    // Queues up to n bytes for the peer; what the send ring has room for.
    size_t Write(const uint8_t* bytes, size_t n);
    // Starts an orderly close; true when already closed.
    bool BeginClose(uint32_t now) { return RudpBeginClose(connection_, now) != 0; }
    // Closed at once, nothing sent.
    void SetClosed(uint32_t now) { RudpSetState(connection_, RudpState::Closed, now); }

    RudpState State() const { return connection_.state; }
    bool Established() const { return connection_.state == RudpState::Established; }
    size_t Staged() const { return staged_; }
    // Bytes queued and not yet acknowledged.
    size_t Unacknowledged() const { return connection_.send.DataLength(); }
    RudpConnection& Connection() { return connection_; }
    const RudpConnection& Connection() const { return connection_; }

  private:
    int OnConnectionEvent(RudpConnection& connection, RudpEvent event) override;
    void Stage();
    uint16_t Window() const { return static_cast<uint16_t>(kRudpStaging - staged_); }

    RudpConnection connection_{this};
    RudpEndpoint localNode_;
    uint8_t staging_[kRudpStaging];
    size_t staged_ = 0;
};

}  // namespace qz
