// Two reliable-UDP streams joined by a virtual datagram channel and driven by a virtual clock:
// each side ticks only when its stream asks to be woken, so a late wake-up shows as a stall.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "rudp_stream.h"
#include "testing/virtual_channel.h"

namespace rudptest {

struct Side {
    qz::RudpStream stream;
    qz::RudpEndpoint self;
    std::vector<uint8_t> toSend;
    size_t queued = 0;
    std::vector<uint8_t> received;
    uint32_t readFrom = 0;  // the reader takes nothing before this tick
    int ticks = 0;
};

class Pair {
  public:
    explicit Pair(uint32_t seed = 1, fake::ChannelFaults faults = {}) : channel(seed, faults) {
        side[0].self = {0x7F000001, 40001};
        side[1].self = {0x7F000001, 40002};
    }

    // Side 0 opens, side 1 listens.
    void Open() {
        side[1].stream.Listen(side[1].self);
        side[0].stream.Open(side[0].self, side[1].self, now);
    }

    void Flush(int from, qz::RudpOut& out) {
        for (int i = 0; i < out.count; ++i) channel.Send(from, out.data[i], out.length[i], now);
        out.Clear();
    }

    // Runs until done() holds, nothing more is scheduled, or the clock passes limit.
    bool Run(
        uint32_t limit, const std::function<bool()>& done = [] { return false; }) {
        qz::RudpOut out;
        while (now <= limit) {
            for (int pass = 0; pass < 64 && Step(out); ++pass) {
            }
            if (done()) return true;
            int64_t next = -1;
            const auto consider = [&](int64_t at) {
                if (at > now && (next < 0 || at < next)) next = at;
            };
            if (auto due = channel.NextDue()) consider(std::max<int64_t>(*due, now + 1));
            for (Side& s : side) {
                const int64_t wake = s.stream.WakeIn(now);
                if (wake >= 0) consider(now + std::max<int64_t>(wake, 1));
                if (s.stream.Staged() && s.readFrom > now) consider(s.readFrom);
            }
            if (next < 0) return done();
            now = static_cast<uint32_t>(next);
        }
        return done();
    }

    Side side[2];
    fake::VirtualChannel channel;
    uint32_t now = 0;

  private:
    // One round of work at the current tick; true when anything happened.
    bool Step(qz::RudpOut& out) {
        bool busy = false;
        for (int i = 0; i < 2; ++i) {
            Side& s = side[i];
            if (s.queued < s.toSend.size() && s.stream.Established()) {
                const size_t n =
                    s.stream.Write(s.toSend.data() + s.queued, s.toSend.size() - s.queued);
                s.queued += n;
                busy |= n > 0;
            }
            if (now >= s.readFrom) {
                uint8_t buf[700];
                while (size_t n = s.stream.Read(buf, sizeof buf, now, out)) {
                    s.received.insert(s.received.end(), buf, buf + n);
                    busy = true;
                }
                Flush(i, out);
            }
        }
        while (auto d = channel.Take(now)) {
            side[d->to].stream.Deliver(d->bytes.data(), d->bytes.size(), side[1 - d->to].self, now,
                                       out);
            Flush(d->to, out);
            busy = true;
        }
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < 8 && side[i].stream.WakeIn(now) == 0; ++k) {
                side[i].stream.Tick(now, out);
                ++side[i].ticks;
                Flush(i, out);
                busy = true;
            }
        }
        return busy;
    }
};

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

}  // namespace rudptest
