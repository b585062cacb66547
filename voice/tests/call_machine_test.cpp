// The call state machine on a virtual clock: each edge case a row of events and the packets
// and states it must give, also across the wrap of the 32-bit tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "call_machine.h"
#include "signal_packet.h"

namespace voip {
namespace {

// One script step: at time t (ms after the start), a datagram from the peer, or a pass with
// an optional host request.
struct Event {
    uint32_t t;
    int code;  // -1: a pass
    std::optional<int32_t> request = std::nullopt;
};

struct Sent {
    uint32_t t;
    uint8_t code;
    uint32_t a = 0;
    uint32_t b = 0;
    bool operator==(const Sent&) const = default;
};

struct Outcome {
    std::vector<Sent> sent;
    int state = CALL_IDLE;
    bool droppedRequest = false;
};

Outcome Play(const std::vector<Event>& events, uint32_t base, voip_call call = {}) {
    Outcome r;
    for (const Event& e : events) {
        const uint32_t now = base + e.t;
        CallStep step;
        if (e.code >= 0) {
            step = voip_on_signal(call, static_cast<uint8_t>(e.code), now);
        } else {
            // A request reaches the machine only in states that take it.
            const auto req = TakesHostRequest(call.state) ? e.request : std::nullopt;
            step = voip_poll(call, now, call.state == CALL_IDLE ? std::nullopt : req);
        }
        r.droppedRequest |= step.dropHostRequest;
        if (step.send) r.sent.push_back({e.t, step.send->code, step.send->a, step.send->b});
    }
    r.state = call.state;
    return r;
}

// Passes every 10 ms from `from` to `to`.
std::vector<Event> Passes(uint32_t from, uint32_t to) {
    std::vector<Event> v;
    for (uint32_t t = from; t <= to; t += 10) v.push_back({t, -1});
    return v;
}

std::vector<Event> Cat(std::initializer_list<std::vector<Event>> parts) {
    std::vector<Event> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

size_t CountOf(const Outcome& r, uint8_t code) {
    size_t n = 0;
    for (const Sent& s : r.sent) n += s.code == code;
    return n;
}

class CallMachine : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CallMachine, RingAnsweredWithRinging) {
    const Outcome r = Play({{0, SIG_RING}}, GetParam());
    EXPECT_EQ(r.state, CALL_RINGING);
    EXPECT_EQ(r.sent, (std::vector<Sent>{{0, SIG_RINGING}}));
    EXPECT_TRUE(r.droppedRequest);
}

TEST_P(CallMachine, RepeatedRingsDoNotKeepTheCallAlive) {
    const Outcome r = Play(
        Cat({{{0, SIG_RING}, {900, SIG_RING}, {1800, SIG_RING}}, Passes(0, 2010)}), GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
    EXPECT_EQ(CountOf(r, SIG_RINGING), 3u);
    EXPECT_EQ(CountOf(r, SIG_BYE), 0u);
}

TEST_P(CallMachine, AliveKeepsRingingUpToSixtySeconds) {
    std::vector<Event> ev{{0, SIG_RING}};
    for (uint32_t t = 1000; t <= 61000; t += 1000) ev.push_back({t, SIG_ALIVE});
    // Passes every 100 ms are enough to see the 500 ms rhythm.
    for (uint32_t t = 0; t <= 60100; t += 100) ev.push_back({t, -1});
    std::stable_sort(ev.begin(), ev.end(), [](auto& a, auto& b) { return a.t < b.t; });
    const Outcome r = Play(ev, GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
    const size_t alive = CountOf(r, SIG_ALIVE);
    EXPECT_GE(alive, 95u);
    EXPECT_LE(alive, 120u);
    for (const Sent& s : r.sent) EXPECT_NE(s.code, SIG_BYE);
}

TEST_P(CallMachine, AnswerResendsOkThenGivesUp) {
    const Outcome r = Play(Cat({{{0, SIG_RING}, {10, -1, 0}}, Passes(20, 1100)}), GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
    ASSERT_GE(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[1], (Sent{10, SIG_OK}));
    // OK again every 200 ms, gone after 1 s without SIG_TALK.
    EXPECT_EQ(CountOf(r, SIG_OK), 5u);
}

TEST_P(CallMachine, RejectSendsByeUntilOk) {
    const Outcome r =
        Play(Cat({{{0, SIG_RING}, {10, -1, 1}}, Passes(20, 450), {{460, SIG_OK}}}), GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
    EXPECT_EQ(CountOf(r, SIG_BYE), 3u);
}

TEST_P(CallMachine, OtherRequestWhileRingingIsDropped) {
    const Outcome r = Play({{0, SIG_RING}, {10, -1, 7}, {20, -1}}, GetParam());
    EXPECT_EQ(r.state, CALL_RINGING);
    EXPECT_EQ(r.sent.size(), 1u);
}

// signal(65538) while talking: five SIG_SIGNAL more than 200 ms apart with B = 1; the next
// request restarts with B = 2.
TEST_P(CallMachine, HostSignalSentFiveTimes) {
    std::vector<Event> ev{{0, SIG_RING}, {10, -1, 0}, {20, SIG_TALK}, {30, -1, 65538}};
    for (uint32_t t = 40; t <= 1500; t += 10) {
        ev.push_back({t, -1});
        if (t % 500 == 0) ev.push_back({t, -1});  // two passes at one tick send once
    }
    const Outcome r = Play(ev, GetParam());
    std::vector<Sent> signals;
    for (const Sent& s : r.sent)
        if (s.code == SIG_SIGNAL) signals.push_back(s);
    ASSERT_EQ(signals.size(), 5u);
    for (size_t i = 0; i < signals.size(); ++i) {
        EXPECT_EQ(signals[i].a, 65538u);
        EXPECT_EQ(signals[i].b, 1u);
        if (i) {
            EXPECT_GT(signals[i].t - signals[i - 1].t, 200u);
        }
    }
    EXPECT_EQ(signals[0].t, 40u);
}

TEST_P(CallMachine, SequenceSkipsZeroOnWrap) {
    voip_call call;
    call.state = CALL_TALKING;
    call.tLast = call.tSend = GetParam();
    call.signalSequence = 0xFFFFFFFF;
    voip_poll(call, GetParam() + 10, 5);
    EXPECT_EQ(call.signalSequence, 1u);
    voip_poll(call, GetParam() + 20, 6);
    EXPECT_EQ(call.signalSequence, 2u);
    const CallStep step = voip_poll(call, GetParam() + 30, std::nullopt);
    ASSERT_TRUE(step.send);
    EXPECT_EQ(step.send->a, 6u);
    EXPECT_EQ(step.send->b, 2u);
}

TEST_P(CallMachine, TalkEndsSilentlyWithoutVoice) {
    const Outcome r =
        Play(Cat({{{0, SIG_RING}, {10, -1, 0}, {20, SIG_TALK}}, Passes(30, 2030)}), GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
    EXPECT_EQ(r.sent.back().code, SIG_OK);
}

TEST_P(CallMachine, VoiceKeepsTalking) {
    voip_call call;
    voip_on_signal(call, SIG_RING, GetParam());
    voip_poll(call, GetParam() + 10, 0);
    voip_on_signal(call, SIG_TALK, GetParam() + 20);
    for (uint32_t t = 30; t < 5000; t += 150) {
        VoiceArrived(call, GetParam() + t);
        voip_poll(call, GetParam() + t, std::nullopt);
    }
    EXPECT_EQ(call.state, CALL_TALKING);
}

TEST_P(CallMachine, HangUpAndPeerBye) {
    Outcome r =
        Play({{0, SIG_RING}, {10, -1, 0}, {20, SIG_TALK}, {30, -1, 0}, {40, SIG_OK}}, GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
    EXPECT_EQ(r.sent.back(), (Sent{30, SIG_BYE}));

    r = Play(Cat({{{0, SIG_RING}, {10, SIG_BYE}, {20, SIG_BYE}}, Passes(30, 1400)}), GetParam());
    EXPECT_EQ(r.state, CALL_CLOSED_BY_PEER);
    EXPECT_EQ(CountOf(r, SIG_OK), 2u);
    r = Play(Cat({{{0, SIG_RING}, {10, SIG_BYE}}, Passes(30, 1420)}), GetParam());
    EXPECT_EQ(r.state, CALL_IDLE);
}

// A request left from idle never answers a later ring: the ring drops it.
TEST_P(CallMachine, IdleRequestNeverAnswersALaterRing) {
    const Outcome r = Play({{0, -1, 0}, {10, SIG_RING}, {20, -1}}, GetParam());
    EXPECT_EQ(r.state, CALL_RINGING);
    EXPECT_TRUE(r.droppedRequest);
    EXPECT_EQ(r.sent, (std::vector<Sent>{{10, SIG_RINGING}}));
    EXPECT_FALSE(TakesHostRequest(CALL_ANSWERING));
    EXPECT_FALSE(TakesHostRequest(CALL_CLOSING));
    EXPECT_TRUE(TakesHostRequest(CALL_IDLE));
}

TEST_P(CallMachine, NextTimerFollowsTheState) {
    voip_call call;
    EXPECT_EQ(NextTimerMs(call, GetParam()), -1);
    voip_on_signal(call, SIG_RING, GetParam());
    EXPECT_EQ(NextTimerMs(call, GetParam() + 100), 401);
}

// Before the tick wraps and 3 s before it, so that every timer crosses the wrap.
INSTANTIATE_TEST_SUITE_P(Ticks, CallMachine, ::testing::Values(1000u, 0xFFFFFFFFu - 3000u));

}  // namespace
}  // namespace voip
