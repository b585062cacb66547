// The call state machine.
#include "call_machine.h"

#include <algorithm>

#include "signal_packet.h"

namespace voip {

namespace {

// Ticks wrap after 49.7 days; a signed difference stays right across the wrap.
int32_t Elapsed(uint32_t now, uint32_t t) {
    // A tick of 5 against a time of 0xFFFFFFFB gives 10, not a huge number.
    return static_cast<int32_t>(now - t);
}

// The one place the state changes.
void ChangeState(voip_call& call, CallStep& step, int to) {
    // step.from keeps the state Begin saw, so Changed() is true after a real change.
    call.state = to;
    step.to = to;
}

CallStep Begin(const voip_call& call) {
    CallStep step;
    step.from = step.to = call.state;
    return step;
}

void Send(CallStep& step, uint8_t code, uint32_t a = 0, uint32_t b = 0) {
    // A step holds one datagram at most; a second Send in the same step would replace the first.
    step.send = CallSend{code, a, b};
}

}  // namespace

const char* CallStateName(int state) {
    switch (state) {
        case CALL_IDLE:
            return "idle";
        case CALL_TALKING:
            return "talking";
        case CALL_CLOSING:
            return "closing";
        case CALL_RINGING:
            return "ringing";
        case CALL_ANSWERING:
            return "answering";
        case CALL_CLOSED_BY_PEER:
            return "closed by peer";
    }
    return "unknown";
}

// A code that the current state does not handle gives an empty step and leaves every timer alone,
// so stray datagrams cannot keep a call going.
CallStep voip_on_signal(voip_call& call, uint8_t code, uint32_t now) {
    CallStep step = Begin(call);
    switch (call.state) {
        case CALL_IDLE:
            if (code == SIG_RING) {
                Send(step, SIG_RINGING);
                ChangeState(call, step, CALL_RINGING);
                // All three ringing timers start together here; tRing is not moved again, so the
                // 60 s limit counts from the first ring.
                call.tLast = call.tSend = call.tRing = now;
                step.dropHostRequest = true;
            }
            break;
        case CALL_RINGING:
            if (code == SIG_RING) {
                // A repeated ring is answered but does not move tLast. Only SIG_ALIVE holds off
                // the 2000 ms silence limit.
                Send(step, SIG_RINGING);
            } else if (code == SIG_ALIVE) {
                call.tLast = now;
            } else if (code == SIG_BYE) {
                Send(step, SIG_OK);
                ChangeState(call, step, CALL_CLOSED_BY_PEER);
                call.tLast = now;
            }
            break;
        case CALL_ANSWERING:
            if (code == SIG_RING) {
                // The station is still ringing, so the answer is sent again. tLast stays put,
                // which keeps the 1000 ms limit counting from the moment the host answered.
                step.dropCaptured = true;
                Send(step, SIG_OK);
                call.tSend = now;
            } else if (code == SIG_TALK) {
                step.restartRtp = true;
                call.signalSequence = 0;
                // A signal left from an earlier call is not this call's.
                call.signalSends = 0;
                ChangeState(call, step, CALL_TALKING);
                call.tLast = call.tSend = now;
            }
            break;
        case CALL_TALKING:
            // Other codes do not refresh tLast while talking; voice blocks do that through
            // VoiceArrived.
            if (code == SIG_BYE) {
                Send(step, SIG_OK);
                ChangeState(call, step, CALL_CLOSED_BY_PEER);
                call.tLast = now;
            }
            break;
        case CALL_CLOSING:
            if (code == SIG_OK) ChangeState(call, step, CALL_IDLE);
            break;
        case CALL_CLOSED_BY_PEER:
            // A repeated goodbye is confirmed again without moving tLast, so repeats cannot
            // stretch this state beyond its 1400 ms.
            if (code == SIG_BYE) Send(step, SIG_OK);
            break;
    }
    return step;
}

// voip_poll does nothing with a request in the other states, so one taken there would be lost
// instead of waiting.
bool TakesHostRequest(int state) {
    return state == CALL_IDLE || state == CALL_RINGING || state == CALL_TALKING;
}

// Time-outs are tested before the request, so a request taken in the pass where the call expires
// has no effect. Each pass sends one datagram at most.
CallStep voip_poll(voip_call& call, uint32_t now, std::optional<int32_t> request) {
    CallStep step = Begin(call);
    switch (call.state) {
        case CALL_RINGING:
            if (Elapsed(now, call.tRing) > kRingLimitMs ||
                Elapsed(now, call.tLast) > kRingSilenceMs) {
                ChangeState(call, step, CALL_IDLE);
            } else if (request && *request == 1) {
                Send(step, SIG_BYE);
                ChangeState(call, step, CALL_CLOSING);
                // From here tLast marks when closing began, not a sign of life; kCloseWaitMs is
                // measured from it.
                call.tLast = call.tSend = now;
            } else if (request && *request == 0) {
                step.dropCaptured = true;
                Send(step, SIG_OK);
                ChangeState(call, step, CALL_ANSWERING);
                call.tLast = call.tSend = now;
            } else if (!request && Elapsed(now, call.tSend) > kRingAliveMs) {
                Send(step, SIG_ALIVE);
                call.tSend = now;
            }
            break;
        case CALL_ANSWERING:
            if (Elapsed(now, call.tLast) > kAnswerWaitMs) {
                ChangeState(call, step, CALL_IDLE);
            } else if (Elapsed(now, call.tSend) > kResendMs) {
                step.dropCaptured = true;
                Send(step, SIG_OK);
                call.tSend = now;
            }
            break;
        case CALL_TALKING:
            if (Elapsed(now, call.tLast) > kTalkSilenceMs) {
                ChangeState(call, step, CALL_IDLE);
                break;
            }
            if (request && *request > 0) {
                // A new value replaces one still being repeated and gets five sends of its own.
                // The sequence skips 0 when it wraps.
                call.signalValue = *request;
                call.signalSends = kSignalSends;
                if (++call.signalSequence == 0) call.signalSequence = 1;
                // Back-dating makes the first send due almost at once: 200 ms elapsed is not yet
                // more than kResendMs, so it goes out 1 ms later.
                call.tSend = now - kResendMs;
                break;
            }
            if (request && *request == 0) {
                Send(step, SIG_BYE);
                ChangeState(call, step, CALL_CLOSING);
                call.tLast = call.tSend = now;
                break;
            }
            // All copies of a value carry the same sequence number and go out a little over 200 ms
            // apart until signalSends reaches 0. A negative request also ends up here and is
            // otherwise ignored.
            if (call.signalSends > 0 && Elapsed(now, call.tSend) > kResendMs) {
                Send(step, SIG_SIGNAL, static_cast<uint32_t>(call.signalValue),
                     call.signalSequence);
                --call.signalSends;
                call.tSend = now;
            }
            break;
        case CALL_CLOSING:
            // Without SIG_OK the goodbye is repeated until 1000 ms have passed, then the call ends
            // anyway.
            if (Elapsed(now, call.tLast) > kCloseWaitMs) {
                ChangeState(call, step, CALL_IDLE);
            } else if (Elapsed(now, call.tSend) > kResendMs) {
                Send(step, SIG_BYE);
                call.tSend = now;
            }
            break;
        case CALL_CLOSED_BY_PEER:
            if (Elapsed(now, call.tLast) > kClosedByPeerMs) ChangeState(call, step, CALL_IDLE);
            break;
        default:
            break;
    }
    return step;
}

void VoiceArrived(voip_call& call, uint32_t now) {
    // The state check matters because tLast times the wait itself in the closing states; late
    // voice must not prolong it.
    if (call.state == CALL_TALKING) call.tLast = now;
}

// The timers listed here must match those voip_poll tests in the same state, or a worker sleeping
// on this value would wake late or for nothing.
int32_t NextTimerMs(const voip_call& call, uint32_t now) {
    int32_t next = -1;
    // A timer fires once its time is more than the limit past.
    const auto consider = [&](uint32_t t, int32_t limit) {
        // With a limit of 200 and 150 ms elapsed this gives 51, the first moment at which 201 >
        // 200 holds. An overdue timer gives 0.
        const int32_t left = std::max<int32_t>(0, limit + 1 - Elapsed(now, t));
        next = next < 0 ? left : std::min(next, left);
    };
    switch (call.state) {
        case CALL_RINGING:
            consider(call.tRing, kRingLimitMs);
            consider(call.tLast, kRingSilenceMs);
            consider(call.tSend, kRingAliveMs);
            break;
        case CALL_ANSWERING:
            consider(call.tLast, kAnswerWaitMs);
            consider(call.tSend, kResendMs);
            break;
        case CALL_TALKING:
            consider(call.tLast, kTalkSilenceMs);
            // Without this check an old tSend would give 0 on every call once no copies are left
            // to send.
            if (call.signalSends > 0) consider(call.tSend, kResendMs);
            break;
        case CALL_CLOSING:
            consider(call.tLast, kCloseWaitMs);
            consider(call.tSend, kResendMs);
            break;
        case CALL_CLOSED_BY_PEER:
            consider(call.tLast, kClosedByPeerMs);
            break;
        default:
            break;
    }
    return next;
}

}  // namespace voip
