// Asking a terminal with one ICMP echo whether it is there and whether new events wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/icmp_channel.h"

namespace sdk {

constexpr size_t kPollRequestSize = 40;
constexpr int kPollWaitMs = 100;

enum PollResult : int32_t {
    kNoReply = 0,
    kAliveOldConvention = 1,  // a plain echo
    kAliveNoEvents = 2,
    kAliveEventsWaiting = 3,
};

std::vector<uint8_t> BuildPollRequest(uint16_t identifier, uint16_t sequence);

// What one ICMP message (without IP header) says about the probe; -1 when it is not the
// probe's answer (another type, identifier or sequence, or too short to tell).
int JudgePollReply(const uint8_t* message, size_t length, uint16_t identifier, uint16_t sequence);

// Sends the request and reads until the answer from that address arrives or the wait is over.
int32_t ProbeEvents(platform::IcmpChannel& channel, uint32_t address, uint16_t sequence,
                    int waitMs = kPollWaitMs);

}  // namespace sdk
