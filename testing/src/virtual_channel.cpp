// Lossy datagram channel under a virtual clock.
#include "testing/virtual_channel.h"

#include <algorithm>

namespace fake {

bool VirtualChannel::Chance(double p) {
    // Zero draws no random number, so a fault that is off leaves the random sequence untouched; 1
    // always hits, as the draw stays below 1.
    return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p;
}

void VirtualChannel::Send(int from, const uint8_t* bytes, size_t length, uint32_t now) {
    Datagram d{1 - from, now, std::vector<uint8_t>(bytes, bytes + length)};
    sent_.push_back(d);
    if (Chance(faults_.loss)) {
        ++dropped_;
        return;
    }
    const int copies = Chance(faults_.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        Datagram copy = d;
        // The + 1 makes the jitter bound inclusive: sent at 100 with delay 10 and jitter 5, a copy
        // falls due at 110 to 115. Each copy draws its own jitter, so datagrams can overtake one
        // another.
        copy.at =
            now + faults_.delayMs + (faults_.jitterMs ? random_() % (faults_.jitterMs + 1) : 0);
        inFlight_.push_back(std::move(copy));
    }
}

// Hands out one datagram per call; call again until it returns nothing.
std::optional<Datagram> VirtualChannel::Take(uint32_t now) {
    // The earliest first; among equals the one sent first.
    auto it = std::min_element(inFlight_.begin(), inFlight_.end(),
                               [](const Datagram& a, const Datagram& b) { return a.at < b.at; });
    if (it == inFlight_.end() || it->at > now) return std::nullopt;
    Datagram d = std::move(*it);
    inFlight_.erase(it);
    return d;
}

std::optional<uint32_t> VirtualChannel::NextDue() const {
    std::optional<uint32_t> due;
    for (const Datagram& d : inFlight_)
        if (!due || d.at < *due) due = d.at;
    return due;
}

}  // namespace fake
