// The call state machine: a pure step over the call record. It owns no socket, thread or clock;
// each step takes the millisecond tick and tells the worker what to send and do.
#pragma once

#include <cstdint>
#include <optional>

namespace voip {

enum CallState : int {
    CALL_IDLE = 0,
    CALL_TALKING = 1,
    CALL_CLOSING = 4,
    CALL_RINGING = 5,
    CALL_ANSWERING = 6,
    CALL_CLOSED_BY_PEER = 7,
};
const char* CallStateName(int state);

// Time-outs in milliseconds.
constexpr int32_t kRingLimitMs = 60000;
constexpr int32_t kRingSilenceMs = 2000;
constexpr int32_t kRingAliveMs = 500;
constexpr int32_t kAnswerWaitMs = 1000;
constexpr int32_t kResendMs = 200;
constexpr int32_t kTalkSilenceMs = 2000;
constexpr int32_t kCloseWaitMs = 1000;
constexpr int32_t kClosedByPeerMs = 1400;
constexpr int kSignalSends = 5;

// The call's own part of the record; the peer lives with the worker.
struct voip_call {
    int state = CALL_IDLE;
    uint32_t tLast = 0;  // the station's last sign of life
    uint32_t tSend = 0;  // the PC's last periodic send
    uint32_t tRing = 0;  // the first ring
    int32_t signalValue = 0;
    int signalSends = 0;
    uint32_t signalSequence = 0;
};

struct CallSend {
    uint8_t code = 0;
    uint32_t a = 0;
    uint32_t b = 0;
};

// What one step asks of the worker, in this order: drop the pending captured voice block, open
// the RTP session anew with both timestamps at 0, send.
struct CallStep {
    std::optional<CallSend> send;
    bool dropCaptured = false;
    bool restartRtp = false;
    // A new call began: whatever the host asked before it is not meant for it.
    bool dropHostRequest = false;
    int from = CALL_IDLE;
    int to = CALL_IDLE;
    bool Changed() const { return from != to; }
};

// A datagram from the peer with this code.
CallStep voip_on_signal(voip_call& call, uint8_t code, uint32_t now);

// Whether a pass in this state takes the host's request flag: ringing and talking act on it,
// idle drops it; the other states leave it pending.
bool TakesHostRequest(int state);

// Once per worker pass; request is the host request taken this pass, if any. While talking the
// worker runs the voice exchange first (VoiceArrived).
CallStep voip_poll(voip_call& call, uint32_t now, std::optional<int32_t> request);

// A voice block from the station arrived while talking.
void VoiceArrived(voip_call& call, uint32_t now);

// Milliseconds from now until the next timer of the current state can fire; -1 for none.
int32_t NextTimerMs(const voip_call& call, uint32_t now);

}  // namespace voip
