// The terminal's side of the reliable-UDP path: a loopback UDP port that takes the PC's
// connection and bridges its byte stream to a fake terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "testing/fake_terminal.h"

namespace fake {

class RudpTerminal {
  public:
    // The terminal must outlive this endpoint.
    explicit RudpTerminal(FakeTerminal& terminal);
    ~RudpTerminal();
    RudpTerminal(const RudpTerminal&) = delete;
    RudpTerminal& operator=(const RudpTerminal&) = delete;

    // Binds 127.0.0.1 on a free port and serves in the background; the port, or 0.
    uint16_t Start();
    void Stop();
    // Fixes the initial sequence numbers of the connections it accepts.
    void SetFixedIsn(std::optional<uint32_t> isn);
    // Sends bytes as they stand from the endpoint's port to the PC it last heard from.
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Datagrams taken in, and connections that reached the established state.
    int Datagrams() const;
    int Established() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake
