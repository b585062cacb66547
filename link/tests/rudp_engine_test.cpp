// The reliable-UDP engine as a state machine: wire vectors worked out by hand, single segments
// into one connection, and pairs of streams over a lossy virtual channel with a virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rudp_engine.h"
#include "rudp_pair.h"
#include "trace.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qz::RudpState;
using rudptest::Pair;
using rudptest::Pattern;

constexpr qz::RudpEndpoint kHere{0x7F000001, 5000};
constexpr qz::RudpEndpoint kPeer{0x7F000001, 6000};

// Builds a datagram as the peer would send it: the 12-byte header, then the payload. In the header
// the flags are byte 9, which is the byte the tests below look at.
Bytes Segment(uint32_t seq, uint32_t ack, uint8_t flags, uint16_t window,
              const Bytes& payload = {}) {
    Bytes d(12);
    qz::RudpBuildHeader(d.data(), qz::RudpHeader{seq, ack, flags, window}, 0);
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// Copies datagram i out of the output, so the result stays valid after out.Clear(). i must be
// below out.count.
Bytes Datagram(const qz::RudpOut& out, int i) {
    return Bytes(out.data[i], out.data[i] + out.length[i]);
}

// Payload bytes of every segment in the channel's log that went to side `to`.
size_t CountSent(const fake::VirtualChannel& ch, int to, uint8_t flags) {
    size_t n = 0;
    // The log also holds keep-alives of four bytes, so the length is tested before byte 9 is read.
    // The flags must match exactly: a SYN|ACK does not count as a SYN.
    for (const auto& d : ch.Sent())
        if (d.to == to && d.bytes.size() >= 12 && d.bytes[9] == flags) ++n;
    return n;
}

TEST(RudpVectors, SegmentsAsOnTheWire) {
    // PSH|ACK with "AB": seq 1000 = 03E8, ack 2000 = 07D0, window 1500 = 05DC.
    qz::RudpConnection c(nullptr);
    // The state and counters are set directly, without a handshake, so that each header field has
    // a known value.
    c.state = RudpState::Established;
    c.send.SetAll(1000);
    c.receive.SetAll(2000);
    c.ownWindow = 1500;
    c.peerWindow = 1500;
    c.send.Put(reinterpret_cast<const uint8_t*>("AB"), 2);
    uint8_t frame[512];
    const size_t n = qz::RudpTransmit(c, frame, false);
    // Flags 0x18 are PSH (0x08) with ACK (0x10). The two payload bytes follow the 12-byte header,
    // so n is 14.
    EXPECT_EQ(Bytes(frame, frame + n), (Bytes{0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x07, 0xD0, 0x00,
                                              0x18, 0x05, 0xDC, 0x41, 0x42}));

    // The SYN of a send ring set at 0 carries seq 0 - 1.
    qz::RudpConnection open(nullptr);
    open.fixedIsn = 0;
    ASSERT_EQ(qz::RudpOpen(open, kHere, kPeer, kHere.port, 100), 1);
    qz::RudpOut out;
    // RudpOpen hands back no datagram; the SYN comes out of the first timer call after it.
    qz::RudpTimers(open, 101, out);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(Datagram(out, 0),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x02, 0x05, 0xDC}));
    EXPECT_EQ(open.state, RudpState::SynSent);

    // A stray SYN (seq 0x63) from a stranger while busy: RST|ACK, seq its ack, ack 0x63 + 1.
    out.Clear();
    const Bytes stray = Segment(0x63, 0, qz::kRudpSyn, 0);
    qz::RudpDeliver(open, stray.data(), stray.size(), {0x7F000002, 6000}, kHere, 102, out);
    ASSERT_EQ(out.count, 1);
    // Flags 0x14 are RST (0x04) with ACK (0x10). The answer goes to the stranger, and the open in
    // progress must stay in SynSent.
    EXPECT_EQ(Datagram(out, 0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x64, 0x00, 0x14, 0x00, 0x00}));
    EXPECT_EQ(open.state, RudpState::SynSent);
}

TEST(RudpVectors, DatagramSizesThatAreSegments) {
    struct Case {
        size_t length;
        int32_t expected;
    };
    // The result is the payload length, with two special values: 0 for a size that is no segment
    // and -1 for a bare header, so the two can be told apart. The largest datagram is 512 bytes,
    // 12 of header and 500 of payload; 513 is refused.
    const Case cases[] = {{0, 0}, {4, 0}, {11, 0}, {12, -1}, {13, 1}, {512, 500}, {513, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes d(c.length, 0);
        qz::RudpSegment s;
        EXPECT_EQ(qz::RudpCheckHeader(d.data(), d.size(), &s), c.expected);
    }
}

TEST(RudpRing, CounterWrapKeepsHeldBytes) {
    // Places taken as counter mod 501 would jump by 7 at the wrap and overwrite held bytes.
    uint8_t area[501];
    qz::RudpRing ring(area, 501);
    // The counter starts 301 below the wrap, so the first 400 bytes already cross it: 301 lie
    // before zero and 99 after.
    ring.SetAll(0xFFFFFFFFu - 300);
    const Bytes first = Pattern(400, 1);
    ASSERT_EQ(ring.Put(first.data(), 400), 400u);
    Bytes got(400);
    ASSERT_EQ(ring.Get(got.data(), 200), 200u);
    const Bytes second = Pattern(300, 2);
    EXPECT_EQ(ring.Put(second.data(), 300), 300u);  // 500 held: full
    EXPECT_EQ(ring.FreeLength(), 0u);
    ASSERT_EQ(ring.Get(got.data() + 200, 200), 200u);
    EXPECT_EQ(got, first);
    Bytes rest(300);
    ASSERT_EQ(ring.Get(rest.data(), 300), 300u);
    EXPECT_EQ(rest, second);
    // The counter has moved by the 700 bytes read: 2^32 - 301 + 700 is 399 modulo 2^32.
    EXPECT_EQ(ring.Out(), 399u);  // across the wrap
}

// Tried bytes are sent but not yet acknowledged, so they stay in the ring and can be sent again.
// The counters start at 7: after Try(4), Acknowledge(9) frees the bytes numbered 7 and 8 and
// leaves 8. Rewind makes the two tried ones untried again, so the next Try starts at b[2].
TEST(RudpRing, TriedBytesAndGoBack) {
    uint8_t area[11];
    qz::RudpRing ring(area, 11);
    ring.SetAll(7);
    const Bytes b = Pattern(12, 3);
    EXPECT_EQ(ring.Put(b.data(), 12), 10u);  // one place stays free
    uint8_t t[10];
    EXPECT_EQ(ring.Try(t, 4), 4u);
    EXPECT_EQ(ring.TriedLength(), 4u);
    EXPECT_EQ(ring.UntriedLength(), 6u);
    ring.Acknowledge(9);
    EXPECT_EQ(ring.DataLength(), 8u);
    ring.Rewind();
    EXPECT_EQ(ring.Try(t, 10), 8u);
    EXPECT_EQ(Bytes(t, t + 8), Bytes(b.begin() + 2, b.begin() + 10));
}

// The counter is shared by all connections and outlives a test, so each part sets it first. A call
// advances it and then returns it: 4998 gives 4999, and the next gives 1024 instead of 5000.
TEST(RudpLocalPorts, CountFrom1025To4999ThenWrapTo1024) {
    qz::RudpSetLocalPortCounter(1024);
    EXPECT_EQ(qz::RudpNextLocalPort(), 1025);
    qz::RudpSetLocalPortCounter(4998);
    EXPECT_EQ(qz::RudpNextLocalPort(), 4999);
    EXPECT_EQ(qz::RudpNextLocalPort(), 1024);
    EXPECT_EQ(qz::RudpNextLocalPort(), 1025);

    // A connection opened without a local port takes the next one.
    qz::RudpSetLocalPortCounter(1024);
    qz::RudpConnection c(nullptr);
    qz::RudpOpen(c, {0x7F000001, 0}, kPeer, 0, 0);
    qz::RudpOut out;
    qz::RudpTimers(c, 1, out);
    // Port 0 in the local endpoint asks for a chosen port. It comes from the same counter, and
    // explicitLocalPort stays false to mark that the caller did not name it.
    EXPECT_EQ(c.local.port, 1025);
    EXPECT_FALSE(c.explicitLocalPort);
}

TEST(RudpPairs, HundredKilobytesEachWayByteExact) {
    struct Case {
        const char* name;
        fake::ChannelFaults faults;
        uint32_t isn;
        bool random_isn;
    };
    const Case cases[] = {
        {"clean", {}, 0, true},
        {"5% loss, reordered, duplicated", {0.05, 0.05, 1, 6}, 0, true},
        {"across the counter wrap", {0.02, 0.02, 1, 3}, 0xFFFFFFFFu - 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair(7, c.faults);
        // The fixed start must be in place before Open, which begins the handshake. At 2^32 - 100
        // the counters pass zero after the first 100 bytes of each direction.
        if (!c.random_isn) {
            pair.side[0].stream.Connection().fixedIsn = c.isn;
            pair.side[1].stream.Connection().fixedIsn = c.isn;
        }
        pair.side[0].toSend = Pattern(100 * 1024, 1);
        pair.side[1].toSend = Pattern(100 * 1024, 2);
        pair.Open();
        // The limit is virtual time, so ten minutes of it cost no real waiting. The transfer is
        // done when both sizes match; the bytes are compared afterwards.
        const bool done = pair.Run(600000, [&] {
            return pair.side[1].received.size() == pair.side[0].toSend.size() &&
                   pair.side[0].received.size() == pair.side[1].toSend.size();
        });
        ASSERT_TRUE(done) << pair.side[1].received.size() << " / " << pair.side[0].received.size();
        EXPECT_EQ(pair.side[1].received, pair.side[0].toSend);
        EXPECT_EQ(pair.side[0].received, pair.side[1].toSend);
        EXPECT_TRUE(pair.side[0].stream.Established());
        EXPECT_TRUE(pair.side[1].stream.Established());
    }
}

TEST(RudpPairs, InitialSequenceNumbersDiffer) {
    // Both pairs have the same seed and start their clocks at 0, so neither the channel nor the
    // time makes the numbers differ.
    Pair a(1), b(1);
    a.Open();
    b.Open();
    a.Run(50, [&] { return a.side[0].stream.Established(); });
    b.Run(50, [&] { return b.side[0].stream.Established(); });
    EXPECT_NE(a.side[0].stream.Connection().send.Out(), b.side[0].stream.Connection().send.Out());
}

// The channel logs datagrams that it then loses, so they can still be counted. The first SYN goes
// out at the start and the fourteenth 13 * 500 = 6500 ms later; the RST follows at 7000.
TEST(RudpTimers, UnansweredOpenSendsFourteenSynsThenRst) {
    Pair pair(1, {1.0, 0, 1, 0});  // everything lost
    pair.Open();
    pair.Run(20000, [&] { return pair.side[0].stream.State() == RudpState::Closed; });
    EXPECT_EQ(pair.side[0].stream.State(), RudpState::Closed);
    EXPECT_EQ(CountSent(pair.channel, 1, qz::kRudpSyn), 14u);
    std::vector<uint32_t> at;
    for (const auto& d : pair.channel.Sent()) at.push_back(d.at);
    ASSERT_EQ(at.size(), 15u);
    EXPECT_EQ(pair.channel.Sent().back().bytes[9], qz::kRudpRst);
    EXPECT_EQ(at.back() - at.front(), 7000u);
    for (size_t i = 1; i < 14; ++i) EXPECT_EQ(at[i] - at[i - 1], 500u) << i;
}

TEST(RudpTimers, IdleConnectionKeepsAliveThenClosesAt61Seconds) {
    Pair pair(1);
    pair.Open();
    ASSERT_TRUE(pair.Run(100, [&] { return pair.side[1].stream.Established(); }));
    // Taken when side 1 is established, which can be slightly after side 0 last received a
    // segment. The tolerance of 2 ms at the end allows for that.
    const uint32_t lastHeard = pair.now;
    // From now on side 0 hears nothing: every datagram to it is lost.
    fake::VirtualChannel silent(1, {1.0, 0, 1, 0});
    // The new channel's log starts empty, so the handshake is not in the counts below. It loses
    // datagrams both ways, and side 1 runs on its own timers too, hence the filter on d.to.
    std::swap(pair.channel, silent);
    pair.Run(lastHeard + 70000, [&] { return pair.side[0].stream.State() == RudpState::Closed; });
    ASSERT_EQ(pair.side[0].stream.State(), RudpState::Closed);
    std::vector<uint32_t> keepAlive;
    uint32_t rstAt = 0;
    for (const auto& d : pair.channel.Sent()) {
        if (d.to != 1) continue;
        if (d.bytes == Bytes{'R', 'U', 'D', 'P'}) keepAlive.push_back(d.at);
        if (d.bytes.size() == 12 && d.bytes[9] == qz::kRudpRst) rstAt = d.at;
    }
    // Steps of 500 ms that fit before 61000 run from 500 to 60500, which makes 121.
    ASSERT_EQ(keepAlive.size(), 121u);
    for (size_t i = 1; i < keepAlive.size(); ++i) EXPECT_EQ(keepAlive[i] - keepAlive[i - 1], 500u);
    // The last segment side 0 received was the handshake's ACK answer; 61 s after it: RST.
    EXPECT_NEAR(static_cast<double>(rstAt - lastHeard), 61000.0, 2.0);
}

TEST(RudpClose, FromEitherSideAndCrossing) {
    struct Case {
        const char* name;
        bool close0;
        bool close1;
    };
    const Case cases[] = {{"opener closes", true, false},
                          {"listener closes", false, true},
                          {"both at once", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair(3);
        pair.side[0].toSend = Pattern(3000, 4);
        pair.side[1].toSend = Pattern(2000, 5);
        pair.Open();
        // Everything acknowledged first, so that both FINs really cross.
        ASSERT_TRUE(pair.Run(10000, [&] {
            return pair.side[0].received.size() == 2000 && pair.side[1].received.size() == 3000 &&
                   pair.side[0].stream.Unacknowledged() == 0 &&
                   pair.side[1].stream.Unacknowledged() == 0;
        }));
        if (c.close0) pair.side[0].stream.BeginClose(pair.now);
        if (c.close1) pair.side[1].stream.BeginClose(pair.now);
        // Run takes a point on the clock and not a duration, so now is added to allow 10 more
        // seconds.
        ASSERT_TRUE(pair.Run(pair.now + 10000, [&] {
            return pair.side[0].stream.State() == RudpState::Closed &&
                   pair.side[1].stream.State() == RudpState::Closed;
        }));
        // Orderly: a FIN each way, no RST.
        EXPECT_EQ(CountSent(pair.channel, 0, qz::kRudpRst), 0u);
        EXPECT_EQ(CountSent(pair.channel, 1, qz::kRudpRst), 0u);
        // At least one and not exactly one, since a FIN may be sent again before it is
        // acknowledged.
        EXPECT_GE(CountSent(pair.channel, 0, qz::kRudpFin | qz::kRudpAck), 1u);
        EXPECT_GE(CountSent(pair.channel, 1, qz::kRudpFin | qz::kRudpAck), 1u);
        EXPECT_EQ(pair.side[1].received, pair.side[0].toSend);
    }
}

TEST(RudpOpen, SimultaneousOpenConnectsBothSides) {
    Pair pair(1);
    // Both streams open and neither listens, unlike in Pair::Open, so each gets the other's SYN
    // while its own is unanswered.
    pair.side[0].stream.Open(pair.side[0].self, pair.side[1].self, 0);
    pair.side[1].stream.Open(pair.side[1].self, pair.side[0].self, 0);
    pair.side[0].toSend = Pattern(1200, 8);
    ASSERT_TRUE(pair.Run(5000, [&] { return pair.side[1].received.size() == 1200; }));
    EXPECT_EQ(pair.side[1].received, pair.side[0].toSend);
    EXPECT_TRUE(pair.side[0].stream.Connection().simultaneousOpen);
}

TEST(RudpPairs, PausedReaderResumesAtOnce) {
    Pair pair(1);
    pair.side[0].toSend = Pattern(20000, 9);
    pair.side[1].readFrom = 0xFFFFFFFF;  // paused
    pair.Open();
    // 1500 bytes are one full window: with nothing read, the receiver stages that much and the
    // remaining 18500 stay with the sender.
    ASSERT_TRUE(pair.Run(1000, [&] { return pair.side[1].stream.Staged() == 1500; }));
    const uint32_t pausedAt = pair.now;
    // Without a condition Run goes on to the limit, so the window stays shut for a full second and
    // the sender's timers run meanwhile.
    pair.Run(pausedAt + 1000);
    EXPECT_EQ(pair.side[1].received.size(), 0u);
    pair.side[1].readFrom = pair.now;
    const uint32_t resumedAt = pair.now;
    ASSERT_TRUE(pair.Run(resumedAt + 60000, [&] { return pair.side[1].received.size() == 20000; }));
    EXPECT_EQ(pair.side[1].received, pair.side[0].toSend);
    // Without the window update the sender would wait for its 500 ms timer each time the window
    // was shut; here the transfer runs on at the channel's pace.
    EXPECT_LT(pair.now - resumedAt, 400u);
}

// One connection fed segments by hand.
class RudpHandFed : public ::testing::Test, public qz::RudpOwner {
  protected:
    void SetUp() override {
        // With the ring set at 5000 our SYN|ACK carries 4999, just as the peer's SYN carries 999.
        // So the first data byte is 1000 from the peer and 5000 from us, and the segments in the
        // tests below count from there.
        c.fixedIsn = 5000;
        // Passive open: the peer's SYN with seq 999, our SYN|ACK, its ACK.
        Feed(Segment(999, 0, qz::kRudpSyn, 1500));
        ASSERT_EQ(c.state, RudpState::SynRcvd);
        Feed(Segment(1000, 5000, qz::kRudpAck, 1500));
        ASSERT_EQ(c.state, RudpState::Established);
    }
    int OnConnectionEvent(qz::RudpConnection& conn, qz::RudpEvent event) override {
        events.push_back(event);
        // The bytes are taken out during the event itself, so received shows what the engine
        // delivered, in its order, and the receive ring does not fill up.
        if (event == qz::RudpEvent::DataArrived) {
            uint8_t b[600];
            const uint32_t n = conn.receive.Get(b, sizeof b);
            received.insert(received.end(), b, b + n);
        }
        return 1;
    }
    void Feed(const Bytes& d, qz::RudpEndpoint from = kPeer) {
        // Cleared first, so that out afterwards holds only the answers to this one segment. Each
        // segment also gets a tick of its own.
        out.Clear();
        qz::RudpDeliver(c, d.data(), d.size(), from, kHere, ++now, out);
    }
    // The fixture is the connection's owner, which is how events reach OnConnectionEvent.
    qz::RudpConnection c{this};
    qz::RudpOut out;
    uint32_t now = 10;
    Bytes received;
    std::vector<qz::RudpEvent> events;
};

TEST_F(RudpHandFed, HeldSegmentsDeliveredInOrderAndThirdDropped) {
    const Bytes data = Pattern(400, 11);
    const auto part = [&](size_t from, size_t n) {
        return Bytes(data.begin() + static_cast<long>(from),
                     data.begin() + static_cast<long>(from + n));
    };
    // 1000 is expected next, so these leave a gap. Two segments can be held beyond a gap; the one
    // at 1300 finds no place and must be sent again.
    Feed(Segment(1100, 5000, qz::kRudpPsh | qz::kRudpAck, 1500, part(100, 100)));
    Feed(Segment(1200, 5000, qz::kRudpPsh | qz::kRudpAck, 1500, part(200, 100)));
    Feed(Segment(1300, 5000, qz::kRudpPsh | qz::kRudpAck, 1500, part(300, 100)));  // dropped
    EXPECT_TRUE(received.empty());
    // Filling the gap releases both held segments in the same call: 100 + 200 bytes arrive and the
    // next expected number becomes 1300.
    Feed(Segment(1000, 5000, qz::kRudpPsh | qz::kRudpAck, 1500, part(0, 100)));
    EXPECT_EQ(received, part(0, 300));
    EXPECT_EQ(c.receive.In(), 1300u);
    // The third comes again after the peer's timer.
    Feed(Segment(1300, 5000, qz::kRudpPsh | qz::kRudpAck, 1500, part(300, 100)));
    EXPECT_EQ(received, data);
}

TEST_F(RudpHandFed, OverlappingRetransmissionDeliversOnlyNewBytes) {
    const Bytes data = Pattern(300, 12);
    Feed(Segment(1000, 5000, qz::kRudpPsh | qz::kRudpAck, 1500,
                 Bytes(data.begin(), data.begin() + 200)));
    // This covers 1100 to 1299 while 1200 is expected, so its first 100 bytes are skipped and the
    // last 100 delivered.
    Feed(Segment(1100, 5000, qz::kRudpPsh | qz::kRudpAck, 1500,
                 Bytes(data.begin() + 100, data.end())));
    EXPECT_EQ(received, data);
    Feed(Segment(1000, 5000, qz::kRudpPsh | qz::kRudpAck, 1500,
                 Bytes(data.begin(), data.begin() + 50)));
    EXPECT_EQ(received, data);  // wholly old: nothing
}

TEST_F(RudpHandFed, PeerFromNewPortOnlyWithSyn) {
    const qz::RudpEndpoint moved{kPeer.address, 6001};
    // An ACK from the same address but another port is answered with RST|ACK and must not redirect
    // the connection. A SYN from there does move remote to the new port.
    Feed(Segment(1000, 5000, qz::kRudpAck, 1500), moved);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(Datagram(out, 0)[9], qz::kRudpRst | qz::kRudpAck);
    EXPECT_EQ(c.remote.port, kPeer.port);
    Feed(Segment(1000, 5000, qz::kRudpSyn, 1500), moved);
    EXPECT_EQ(c.remote.port, 6001);
}

TEST_F(RudpHandFed, ShortAndLongDatagramsChangeNothing) {
    const uint32_t in = c.receive.In();
    // 11 and 513 lie just outside the accepted sizes of 12 to 512. Such datagrams get no answer,
    // not even an RST.
    Feed(Bytes(11, 0));
    EXPECT_EQ(out.count, 0);
    Feed(Bytes(513, 0));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(c.receive.In(), in);
    EXPECT_EQ(c.state, RudpState::Established);
}

TEST_F(RudpHandFed, ForcedAckWithoutPayloadWhenPeerWindowIsFull) {
    const Bytes data = Pattern(800, 13);
    c.send.Put(data.data(), 800);
    Feed(Segment(1000, 5000, qz::kRudpAck, 300));  // peer takes 300 bytes
    ASSERT_EQ(out.count, 1);
    // A segment could carry 500 bytes, so it is the peer's window that cuts this one to 300. Those
    // 300 are unacknowledged and fill the window, which leaves no room for the other 500.
    EXPECT_EQ(out.length[0], 12u + 300u);
    uint8_t frame[512];
    const size_t n = qz::RudpTransmit(c, frame, true);
    ASSERT_EQ(n, 12u);
    EXPECT_EQ(frame[9], qz::kRudpAck);
}

TEST_F(RudpHandFed, FinAnsweredAtOnceAndNextAckCloses) {
    Feed(Segment(1000, 5000, qz::kRudpFin | qz::kRudpAck, 1500));
    EXPECT_EQ(c.state, RudpState::LastAck);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(Datagram(out, 0)[9], qz::kRudpFin | qz::kRudpAck);
    // Each FIN takes one sequence number: the peer goes on at 1001 and acknowledges our FIN with
    // 5001.
    Feed(Segment(1001, 5001, qz::kRudpAck, 1500));
    EXPECT_EQ(c.state, RudpState::Closed);
}

TEST_F(RudpHandFed, TimedWaitClosesAtNextPoll) {
    qz::RudpSetState(c, RudpState::TimedWait, now);
    // The state is entered directly, and one timer call a millisecond later already closes it:
    // there is no long wait here.
    qz::RudpTimers(c, now + 1, out);
    EXPECT_EQ(c.state, RudpState::Closed);
}

TEST_F(RudpHandFed, RstClosesWithoutTellingTheOwner) {
    // Drops the events of the handshake, so that the loop below sees only what the RST caused.
    events.clear();
    Feed(Segment(1000, 5000, qz::kRudpRst, 0));
    EXPECT_EQ(c.state, RudpState::Closed);
    EXPECT_EQ(out.count, 0);
    for (auto e : events) EXPECT_NE(e, qz::RudpEvent::Closing);
}

std::vector<std::string>& TraceLines() {
    // The sink captures nothing, so the lines need static storage. They outlive a test, which is
    // why the list is cleared before use.
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(RudpHandFed, EachStateChangeTracedOnceWithTheSegmentsFlags) {
    TraceLines().clear();
    qz::SetLinkTraceSink([](const char* line) { TraceLines().push_back(line); });
    Feed(Segment(1000, 5000, qz::kRudpPsh | qz::kRudpAck, 1500, Pattern(10, 1)));  // stays
    qz::RudpBeginClose(c, ++now);
    // The 10 bytes above moved the next expected number from 1000 to 1010. This one RST causes two
    // state changes and so two lines, both with its flags; the close by call has no segment and
    // its line shows none.
    Feed(Segment(1010, 5000, qz::kRudpRst, 0));
    // The sink is removed before the check, so that later tests do not add to the list.
    qz::SetLinkTraceSink(nullptr);
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{"rudp 127.0.0.1:6000: established -> active close",
                                        "rudp 127.0.0.1:6000: active close -> reset rcvd on <RST>",
                                        "rudp 127.0.0.1:6000: reset rcvd -> closed on <RST>"}));
}

}  // namespace
