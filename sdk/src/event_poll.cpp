/*
 * Asks a terminal over ICMP echo whether it has events waiting. ProbeEvents sends what
 * BuildPollRequest makes, then hands each packet from the right address to JudgePollReply until
 * one is accepted or the time is up. Both helpers must place identifier and sequence in the same
 * bytes, since these tie a reply to its request.
 */
#include "event_poll.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/internet_checksum.h"
#include "platform/pump.h"
#include "platform/steady_clock.h"

namespace sdk {

namespace {

constexpr char kPayload[] = "QUORIDAN:EVENT_POLLING";  // 22 characters and a zero
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr size_t kHeader = 8;
// The longest the wait for a reply goes without running the host's window events.
constexpr int64_t kWaitSliceMs = 50;

}  // namespace

std::vector<uint8_t> BuildPollRequest(uint16_t identifier, uint16_t sequence) {
    std::vector<uint8_t> m(kPollRequestSize, 0);
    m[0] = kEchoRequest;
    platform::PutLe16(&m[4], identifier);
    platform::PutLe16(&m[6], sequence);
    // The terminating zero is copied too, so kPollRequestSize must be at least 31: 8 bytes of
    // header and 23 of payload.
    std::memcpy(&m[kHeader], kPayload, sizeof kPayload);
    // The sum is taken while its own field is still zero and after all else is in place; a later
    // change to the message would make it wrong.
    const uint16_t sum = platform::InternetChecksum(m.data(), m.size());
    platform::PutBe16(&m[2], sum);
    return m;
}

int JudgePollReply(const uint8_t* message, size_t length, uint16_t identifier, uint16_t sequence) {
    if (length < kHeader || message[0] != kEchoReply ||
        platform::GetLe16(message + 4) != identifier || platform::GetLe16(message + 6) != sequence)
        return -1;
    const auto* text = reinterpret_cast<const char*>(message + kHeader);
    // The text ends at a zero or at the message's end, so a reply without a terminator is not read
    // past its length.
    const std::string_view payload(text, strnlen(text, length - kHeader));
    if (payload == "QUORIDAN:EVENT_POLLING:1") return kAliveEventsWaiting;
    if (payload == "QUORIDAN:EVENT_POLLING:0") return kAliveNoEvents;
    return kAliveOldConvention;
}

int32_t ProbeEvents(platform::IcmpChannel& channel, uint32_t address, uint16_t sequence,
                    int waitMs) {
    const uint16_t id = channel.Identifier();
    const std::vector<uint8_t> request = BuildPollRequest(id, sequence);
    if (!channel.Send(address, request.data(), request.size())) return kNoReply;
    using Clock = std::chrono::steady_clock;
    // The deadline is set once, so passed-over packets do not lengthen the wait. With waitMs 120
    // and no traffic, the slices are about 50, 50 and 20 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Other programs' ICMP traffic (and our own request, on loopback) is passed over.
    for (;;) {
        const int64_t left = platform::MsLeft(deadline);
        if (left == 0) return kNoReply;
        uint8_t reply[1024];
        uint32_t from = 0;
        const int n = channel.Receive(
            reply, sizeof reply, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)), &from);
        if (n < 0) return kNoReply;
        if (n == 0) {
            PlatformPump();  // the host's window events run between slices of the wait
            continue;
        }
        if (from != address) continue;
        const int verdict = JudgePollReply(reply, static_cast<size_t>(n), id, sequence);
        // A negative verdict marks a packet that does not answer this request, so the kAlive
        // values must not be negative.
        if (verdict >= 0) return verdict;
    }
}

}  // namespace sdk
