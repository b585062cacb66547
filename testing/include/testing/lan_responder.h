// A terminal's side of the LAN search and network setting on loopback UDP: answers every
// search request with each of its identity records and acknowledges set requests for them.
// Its own packet layout, written from the protocol, not shared with the PC side.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fake {

using Bytes = std::vector<uint8_t>;

struct LanIdentity {
    uint32_t uniqueLow = 0, uniqueHigh = 0;
    uint32_t machineId = 1;
    uint32_t ip = 0, mask = 0, gateway = 0;  // first octet in the top byte
    uint32_t port = 5005;
    uint32_t language = 0;
    uint32_t serverIp = 0, serverPort = 0, printerIp = 0;
    std::string firmware;  // up to 32 bytes; 32 leave no zero byte
};

// One request as it came, with the sender's port.
struct LanRequest {
    Bytes bytes;
    uint16_t fromPort = 0;
};

class LanResponder {
  public:
    LanResponder();
    ~LanResponder();
    LanResponder(const LanResponder&) = delete;
    LanResponder& operator=(const LanResponder&) = delete;

    // Serves on address:port (0 picks a free one) until Stop; returns the port, 0 on failure.
    uint16_t Start(const std::string& address = "127.0.0.1", uint16_t port = 0);
    // Several terminals on one port, as on a LAN: requests broadcast to 127.255.255.255:port
    // reach every responder started so; each replies from its own address.
    uint16_t StartShared(const std::string& replyFrom, uint16_t port);
    void Stop();

    void AddIdentity(const LanIdentity& identity);
    std::vector<LanIdentity> Identities() const;

    // How replies go out. Their length (136 for a search reply; longer ones are padded with
    // zeros), a replaced first word, a broadcast to 127.255.255.255 at the sender's port
    // instead of the sender, and silence (requests are still recorded).
    void SetReplyLength(size_t bytes);
    void SetFirstWord(std::optional<uint32_t> word);
    void SetBroadcastReplies(bool on);
    void SetSilent(bool on);

    std::vector<LanRequest> Requests() const;
    size_t SearchRequests() const;  // well-formed ones
    size_t SetRequests() const;
    bool WaitFor(const std::function<bool(const LanResponder&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake
