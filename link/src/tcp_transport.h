// TCP backend of a link: connect or listen, log in, and move bytes with an idle time-out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "transport.h"
#include "wait_left.h"

namespace qz {

class CCommBase;

class TcpTransport final : public Transport {
  public:
    explicit TcpTransport(CCommBase& link) : link_(link) {}
    ~TcpTransport() override { Close(); }
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    LinkType Type() const override { return LinkType::Tcp; }
    uint32_t Read(void* buffer, uint32_t length, int timeoutMs) override;
    uint32_t Write(const void* data, uint32_t length, int timeoutMs) override;
    uint32_t WriteMore(const void* data, uint32_t length, int timeoutMs) override;
    // A reopened link always logs in with the classic login.
    int Reopen() override { return Start(1, nullptr); }
    void Close() override;
    bool Keyed() const override { return true; }
    bool Streamed() const override { return true; }

    // Where the terminal is: an address in host order and a port; address 0 listens. Set once,
    // before the link is entered in the registry: other threads read it under the registry's
    // lock while this link connects and reconnects without it.
    void SetPeer(uint32_t ipAddress, uint16_t port) {
        ipAddress_ = ipAddress;
        port_ = port;
    }
    // Connects to the peer (or waits for the terminal) and logs in; 1/0, the failed step out.
    int Start(int loginMode, OpenStep* failed);
    int Connect(OpenStep* failed);
    // Takes a connected socket in blocking mode.
    void Adopt(int fd) {
        sock_ = fd;
        aheadAt_ = aheadEnd_ = 0;
        drained_ = true;
        receiveWaitMs_ = -1;
    }
    uint32_t IpAddress() const { return ipAddress_; }

  private:
    void Abort();
    int NeedsReconnect();
    uint32_t Send(const void* data, uint32_t length, int timeoutMs);
    // Moves up to length bytes read ahead to out; the count.
    uint32_t TakeAhead(uint8_t* out, uint32_t length);
    // Waits one slice at most for the socket to take more; false when the transfer must end.
    bool Await(short events, SteadyTime idleEnd, uint32_t moved, uint32_t length);
    // The socket's receive time-out, set only when it changes; false when refused.
    bool SetReceiveWait(int64_t ms);
    // Set once per connection. A send never blocks and waits in poll; a receive that waits
    // blocks for one slice at most, its time-out set by SetReceiveWait.
    int SetSocketTimeout(uint32_t ms);

    CCommBase& link_;
    int sock_ = -1;
    int broken_ = 0;
    uint32_t ipAddress_ = 0;  // host order; 0 = listen
    uint16_t port_ = 0;
    // Bytes received past a short read, handed out first by the next; of this socket only.
    std::array<uint8_t, 512> ahead_;
    size_t aheadAt_ = 0;
    size_t aheadEnd_ = 0;
    // The last receive came back short, so the socket held no more: the next read waits first.
    bool drained_ = true;
    // The receive time-out the socket holds now, in ms; -1 when not known.
    int64_t receiveWaitMs_ = -1;
};

}  // namespace qz
