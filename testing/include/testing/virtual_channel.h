// A datagram channel between two sides under a virtual clock: it drops, duplicates, delays and
// so reorders datagrams by a seed, and logs what was sent with its time.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace fake {

struct ChannelFaults {
    double loss = 0;        // share of datagrams dropped
    double duplicate = 0;   // share sent twice
    uint32_t delayMs = 1;   // every datagram takes at least this long
    uint32_t jitterMs = 0;  // up to this much more, at random: later datagrams overtake
};

struct Datagram {
    int to = 0;       // side 0 or 1
    uint32_t at = 0;  // virtual tick it arrives (or, in the log, was sent)
    std::vector<uint8_t> bytes;
};

class VirtualChannel {
  public:
    VirtualChannel(uint32_t seed, ChannelFaults faults) : random_(seed), faults_(faults) {}

    // A datagram that side `from` sends at tick now.
    void Send(int from, const uint8_t* bytes, size_t length, uint32_t now);
    // The earliest datagram due at or before now, removed from the channel.
    std::optional<Datagram> Take(uint32_t now);
    // The tick the next datagram arrives; none when the channel is empty.
    std::optional<uint32_t> NextDue() const;
    // Every datagram sent, with the side it went to and the tick it was sent.
    const std::vector<Datagram>& Sent() const { return sent_; }
    size_t Dropped() const { return dropped_; }

  private:
    bool Chance(double p);

    std::mt19937 random_;
    ChannelFaults faults_;
    std::vector<Datagram> inFlight_;
    std::vector<Datagram> sent_;
    size_t dropped_ = 0;
};

}  // namespace fake
