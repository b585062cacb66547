// A slow terminal: a TCP peer on a loopback address that stands in front of a real terminal
// (or the fake one) and passes its frames on unchanged, but, once told to, hands the PC the
// terminal's answers one byte at a time with a pause between bytes. Nothing in it parses a
// frame, so it misbehaves the same whatever the exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

class TrickleProxy {
  public:
    // Listens on address:port (port 0: any free one) and connects each PC that comes to
    // upstream_address:upstream_port.
    TrickleProxy(const std::string& address, uint16_t port, const std::string& upstream_address,
                 uint16_t upstream_port);
    ~TrickleProxy();
    TrickleProxy(const TrickleProxy&) = delete;
    TrickleProxy& operator=(const TrickleProxy&) = delete;

    uint16_t Port() const { return port_; }
    // From now on the terminal's bytes reach the PC one every pause_ms (0: at once again).
    void Trickle(int pause_ms) { pause_ms_.store(pause_ms); }
    // Bytes handed to the PC one at a time so far.
    int Trickled() const { return trickled_.load(); }

  private:
    void Accept();
    void Serve(int pc);

    std::string upstream_address_;
    uint16_t upstream_port_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> pause_ms_{0};
    std::atomic<int> trickled_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> sessions_;
};

}  // namespace fake
