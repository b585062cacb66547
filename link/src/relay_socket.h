// The relay client's TCP socket: the server connection and the direct tries to the terminal.
// Every wait also watches a cancel descriptor, so that a stop is never kept waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qz {

using RelayClock = std::function<int64_t()>;

class RelaySocket {
  public:
    RelaySocket(RelayClock clock, int cancelFd);
    ~RelaySocket();
    RelaySocket(const RelaySocket&) = delete;
    RelaySocket& operator=(const RelaySocket&) = delete;

    // TCP over IPv4, SO_REUSEADDR, bound to any address and the port (0: any). 1/0.
    int Create(uint16_t port);
    // Non-blocking connect that waits up to waitMs; it counts only when the socket is writable
    // with no pending error (a refused connect is writable too). 1/0.
    int Connect(uint32_t address, uint16_t port, int waitMs);
    void ReadLocalAddress();
    // Waits up to waitMs for bytes; count 0 and success when none came. A closed connection
    // or an error: 0.
    int Receive(uint8_t* buffer, size_t size, size_t* count, int waitMs);
    // 1 when every byte went in one call.
    int Send(const uint8_t* bytes, size_t length);
    void SetBlocking(bool nonBlocking);
    // 1 when the cancel descriptor is set within ms.
    int WaitCancelled(int ms) const;
    void Close();
    // Hands the socket away: this object no longer closes it.
    int Release();

    int fd() const { return fd_; }
    uint16_t localPort() const { return localPort_; }
    const std::string& localText() const { return localText_; }
    int64_t lastSend() const { return lastSend_; }
    int64_t lastReceive() const { return lastReceive_; }

  private:
    RelayClock clock_;
    int cancelFd_;
    int fd_ = -1;
    uint16_t localPort_ = 0;
    std::string localText_;
    int64_t lastSend_;
    int64_t lastReceive_;
};

}  // namespace qz
