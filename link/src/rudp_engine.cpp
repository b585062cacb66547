// Reliable-UDP engine: ring, segments and the connection's state machine.
#include "rudp_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "platform/byte_order.h"
#include "trace.h"

namespace qz {

namespace {

// Runs a TCP-like connection over datagrams without doing any socket work itself. RudpDeliver
// takes incoming datagrams and RudpTimers takes the passing of time; both go through
// RudpProcessSegment, which picks a handler by state, and the frames to send are put in a RudpOut.
// The state, the two rings and the held segments live in RudpConnection, and the owner is asked
// through events whether to open, go on or close. Sequence numbers are ring counters that wrap at
// 32 bits. RudpOpen only prepares a connection: later RudpTimers calls send the SYN.
constexpr uint8_t kKeepAlive[4] = {'R', 'U', 'D', 'P'};
constexpr uint16_t kFirstPort = 1024;
constexpr uint16_t kPortLimit = 5000;

std::atomic<uint16_t> g_localPort{kFirstPort};

// Signed distance between two wrapping counters, right while they are less than 2^31 apart:
// Diff(5, 0xFFFFFFFE) is 7, where a plain comparison would call 5 the smaller.
int32_t Diff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

uint32_t InitialSequence(const RudpConnection& c) {
    if (c.fixedIsn) return *c.fixedIsn;
    // One generator for each thread, so that connections on different threads need no lock here.
    thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<uint32_t>(gen());
}

// Payload waits for an acknowledgement up to 200 ms, but not once it fills the window the peer
// was last given: the peer can send nothing more until it hears from us.
bool AckDue(const RudpConnection& c, uint32_t now) {
    // Counts the bytes taken in since the last acknowledgement went out. If the last window sent
    // was 0, the final test holds even at 0 bytes, so a pending acknowledgement is due at once.
    const uint32_t unacknowledged = c.receive.In() - c.lastAckSent;
    return now - c.delayedAckMark > kRudpAckDelay || unacknowledged >= kRudpAckBytes ||
           unacknowledged >= c.lastWindowSent;
}

int Ask(RudpConnection& c, RudpEvent event) {
    // Without an owner the answer is 1, which lets an open or a close go ahead.
    return c.owner ? c.owner->OnConnectionEvent(c, event) : 1;
}

bool Is(const RudpConnection& c, std::initializer_list<RudpState> states) {
    return std::find(states.begin(), states.end(), c.state) != states.end();
}

// Sorts payload by its distance from the next byte expected. In-order bytes go into the ring, an
// overlap is trimmed, and a segment from further ahead waits in a slot until RudpDeliver replays
// it. When the ring is short of room, Put takes fewer bytes and In moves on by those alone, so the
// rest is not acknowledged.
void ReceiveData(RudpConnection& c, const RudpSegment& s) {
    if (s.payloadLength <= 0) return;
    const auto length = static_cast<uint32_t>(s.payloadLength);
    const int32_t d = Diff(c.receivedSeq, c.receive.In());
    if (d == 0) {
        c.receive.Put(s.payload, length);
    } else if (d < 0) {
        // Example: byte 1000 is expected and 150 bytes arrive from 900, so 100 are skipped and the
        // last 50 stored. Negating in 64 bits avoids overflow for the lowest int32_t.
        const auto skip = static_cast<uint32_t>(-static_cast<int64_t>(d));
        if (skip <= c.ownWindow && skip < length) c.receive.Put(s.payload + skip, length - skip);
    } else {
        for (RudpHeld& slot : c.held) {
            // A length of 0 marks a free slot.
            if (slot.length != 0) continue;
            slot.header = s.header;
            slot.length = static_cast<uint16_t>(std::min<uint32_t>(length, kRudpMaxPayload));
            std::memcpy(slot.payload, s.payload, slot.length);
            return;
        }
        // Both slots taken: dropped and not acknowledged; the peer sends it again.
    }
}

size_t Reply(RudpConnection& c, uint8_t* frame, uint8_t flags) {
    return RudpMakeSegment(frame, c, flags, 0);
}

// Chooses what to repeat when the timer runs out. States that carry data send again from the
// oldest unacknowledged byte; the others repeat their last flags, such as a lost SYN or FIN. A
// result of 0 tells RudpTimers that there was nothing to repeat.
size_t Timeout(RudpConnection& c, uint8_t* frame) {
    size_t n = 0;
    if (Is(c, {RudpState::Established, RudpState::CloseWait, RudpState::ActiveClose})) {
        c.send.Rewind();
        // Forced, so that even a closed peer window draws an empty ACK.
        if (c.send.UntriedLength() > 0) n = RudpTransmit(c, frame, true);
    } else if (c.state != RudpState::Closed) {
        n = RudpMakeSegment(frame, c, c.lastFlags, 0);
    }
    return n;
}

}  // namespace

const char* RudpStateName(RudpState state) {
    // Indexed by the state's value, so the order must follow RudpState.
    static const char* const kNames[] = {"closed",     "SYN rcvd",   "established",  "close wait",
                                         "last ACK",   "reset rcvd", "active open",  "ARP sent",
                                         "ARP rcvd",   "SYN sent",   "active close", "FIN wait 1",
                                         "FIN wait 2", "closing",    "timed wait"};
    const auto i = static_cast<size_t>(state);
    return i < std::size(kNames) ? kNames[i] : "?";
}

const char* RudpFlagName(uint8_t flag) {
    switch (flag) {
        case kRudpFin:
            return "<FIN>";
        case kRudpSyn:
            return "<SYN>";
        case kRudpRst:
            return "<RST>";
        case kRudpPsh:
            return "<PSH>";
        case kRudpAck:
            return "<ACK>";
        case kRudpUrg:
            return "<URG>";
        default:
            // The backslashes keep the compiler from reading a trigraph in the question marks.
            return "<\?\?\?>";
    }
}

namespace {

void TraceStateChange(const RudpConnection& c, RudpState to) {
    // Must run before c.state is changed, because the old state is read from there.
    const uint32_t a = c.remote.address;
    LinkTrace("rudp %u.%u.%u.%u:%u: %s -> %s", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF,
              c.remote.port, RudpStateName(c.state), RudpStateName(to));
    if (c.arrivalFlags != 0) {
        LinkTrace(" on ");
        for (uint8_t flag = kRudpFin; flag <= kRudpUrg; flag = static_cast<uint8_t>(flag << 1)) {
            if (c.arrivalFlags & flag) LinkTrace("%s", RudpFlagName(flag));
        }
    }
    LinkTrace("\r\n");
}

}  // namespace

uint32_t RudpRing::Copy(uint32_t from, uint8_t* buffer, uint32_t n) const {
    // Copies in two parts when the range runs over the end: in a ring of 10, 5 bytes from place 8
    // are 2 at the end and 3 from the start. The length is not checked here; Get and Try limit it
    // first.
    const uint32_t place = PlaceOf(from);
    const uint32_t first = std::min<uint32_t>(n, length_ - place);
    std::memcpy(buffer, data_ + place, first);
    std::memcpy(buffer + first, data_, n - first);
    return n;
}

uint32_t RudpRing::Put(const uint8_t* bytes, uint32_t n) {
    // Takes only what fits and returns that count, so a caller can see a short store.
    n = std::min(n, FreeLength());
    if (n == 0) return 0;
    const uint32_t place = PlaceOf(in_);
    const uint32_t first = std::min<uint32_t>(n, length_ - place);
    std::memcpy(data_ + place, bytes, first);
    std::memcpy(data_, bytes + first, n - first);
    in_ += n;
    return n;
}

uint32_t RudpRing::Get(uint8_t* buffer, uint32_t n) {
    n = std::min(n, DataLength());
    if (n == 0) return 0;
    Copy(out_, buffer, n);
    // Releases the bytes just read, which makes room for Put.
    Acknowledge(out_ + n);
    return n;
}

// Hands out bytes for sending but keeps them in the ring: only the trial counter moves, so they
// can be sent again until Acknowledge releases them.
uint32_t RudpRing::Try(uint8_t* buffer, uint32_t n) {
    n = std::min(n, UntriedLength());
    if (n == 0) return 0;
    Copy(trial_, buffer, n);
    trial_ += n;
    return n;
}

void RudpRing::SetAll(uint32_t c) {
    // Empties the ring and makes c the number of the next byte put in.
    in_ = out_ = trial_ = c;
    outPlace_ = 0;
}

// Releases the bytes before c, which must lie between Out and In. The place is moved by the step
// instead of being worked out from the counter, since a wrap at 2^32 would shift it for most ring
// lengths. In a ring of 100, place 90 and a step of 30 give place 20.
void RudpRing::Acknowledge(uint32_t c) {
    const uint32_t step = c - out_;
    if (length_) outPlace_ = (outPlace_ + step) % length_;
    out_ = c;
    // Bytes already released can't be tried again, so the trial counter is pulled forward with
    // them.
    if (Diff(trial_, out_) < 0) trial_ = out_;
}

void RudpOut::Push(const uint8_t* bytes, size_t n) {
    // A size of 0 means that a handler had nothing to send, so callers may push its result
    // unchecked. With no room left, the frame is dropped.
    if (count >= kRoom || n == 0 || n > kRudpMaxDatagram) return;
    std::memcpy(data[count], bytes, n);
    length[count] = static_cast<uint16_t>(n);
    ++count;
}

// Writes only the header, in big-endian order; the payload must already stand behind it. The
// result is the size of the whole frame.
size_t RudpBuildHeader(uint8_t* frame, const RudpHeader& h, size_t payloadLength) {
    platform::PutBe32(frame, h.seq);
    platform::PutBe32(frame + 4, h.ack);
    frame[8] = 0;
    frame[9] = h.flags;
    platform::PutBe16(frame + 10, h.window);
    return kRudpHeaderSize + payloadLength;
}

int32_t RudpCheckHeader(const uint8_t* datagram, size_t length, RudpSegment* segment) {
    if (length < kRudpHeaderSize || length > kRudpMaxDatagram) return 0;
    segment->header.seq = platform::GetBe32(datagram);
    segment->header.ack = platform::GetBe32(datagram + 4);
    segment->header.flags = datagram[9];
    segment->header.window = platform::GetBe16(datagram + 10);
    segment->payload = datagram + kRudpHeaderSize;
    // A bare header gives -1, which leaves 0 to mean a datagram of unusable size. The payload
    // points into the datagram, whose buffer must therefore outlive the segment.
    segment->payloadLength =
        length == kRudpHeaderSize ? -1 : static_cast<int32_t>(length - kRudpHeaderSize);
    return segment->payloadLength;
}

// Both ends count as inside, and the range may span the wrap: 2 lies between 0xFFFFFFF0 and 0x10.
bool RudpSeqInRange(uint32_t value, uint32_t low, uint32_t high) {
    return Diff(value, low) >= 0 && Diff(high, value) >= 0;
}

bool RudpTimerDue(uint32_t& start, uint32_t interval, uint32_t now) {
    // The unsigned difference stays right when the clock wraps. An interval of 0 is due at every
    // call.
    if (interval != 0 && now - start < interval) return false;
    start = now;
    return true;
}

uint16_t RudpNextLocalPort() {
    uint16_t current = g_localPort.load();
    uint16_t next;
    do {
        // The counter moves before it is used, so the first port given is 1025; after 4999 comes
        // 1024. A failed exchange reloads current, and the step is worked out again.
        next = static_cast<uint16_t>(current + 1);
        if (next >= kPortLimit) next = kFirstPort;
    } while (!g_localPort.compare_exchange_weak(current, next));
    return next;
}

void RudpSetLocalPortCounter(uint16_t value) {
    g_localPort.store(value);
}

// Restarts the timer and the retry count even when the state stays the same. OnEstablished relies
// on this to renew both when a segment with state flags arrives.
void RudpSetState(RudpConnection& c, RudpState state, uint32_t now) {
    if (state != c.state) TraceStateChange(c, state);
    c.state = state;
    c.timerStart = now;
    c.retriesLeft = state == RudpState::Established ? kRudpEstablishedRetries : kRudpRetries;
    c.timerInterval = kRudpInterval;
}

size_t RudpMakeSegment(uint8_t* frame, RudpConnection& c, uint8_t flags, uint32_t largestPayload) {
    // Read before Try below moves the trial counter, because the header needs the number of the
    // first payload byte. With an initial number of 1000, the SYN goes out as 999 and the first
    // data byte as 1000.
    uint32_t seq = c.send.Trial();
    if (Is(c, {RudpState::SynRcvd, RudpState::SynSent})) seq -= 1;  // the SYN takes a number
    if (Is(c, {RudpState::FinWait2, RudpState::Closing, RudpState::TimedWait}))
        seq += 1;  // so does the own FIN
    uint32_t ack = c.receive.In();
    if (Is(c, {RudpState::CloseWait, RudpState::LastAck, RudpState::Closing, RudpState::TimedWait}))
        ack += 1;  // and the peer's
    // Remembered for Timeout, which repeats these flags in states that carry no data.
    c.lastFlags = flags;
    uint32_t payload = 0;
    if (largestPayload > 0) payload = c.send.Try(frame + kRudpHeaderSize, largestPayload);
    // AckDue measures new payload against these two values.
    c.lastAckSent = ack;
    c.lastWindowSent = c.ownWindow;
    return RudpBuildHeader(frame, RudpHeader{seq, ack, flags, c.ownWindow}, payload);
}

size_t RudpResetReply(uint8_t* frame, const RudpSegment& s) {
    // The acknowledgement covers the payload plus one for a SYN or FIN: a bare SYN numbered 999 is
    // answered with 1000. The max turns the -1 of a bare header into 0.
    uint32_t ack = s.header.seq;
    if (s.header.flags & (kRudpSyn | kRudpFin))
        ack += static_cast<uint32_t>(std::max(s.payloadLength, 0)) + 1;
    return RudpBuildHeader(frame, RudpHeader{s.header.ack, ack, kRudpRst | kRudpAck, 0}, 0);
}

// Builds at most one segment, limited by the payload size and the peer's window: a window of 1000
// with 800 bytes in flight leaves room for 200. With nothing to send, force still yields an empty
// ACK.
size_t RudpTransmit(RudpConnection& c, uint8_t* frame, bool force) {
    // Signed 64-bit, because a window that shrank below the bytes in flight makes the room
    // negative.
    const int64_t room = int64_t{c.peerWindow} - int64_t{c.send.TriedLength()};
    const int64_t n = std::min<int64_t>({c.send.UntriedLength(), kRudpMaxPayload, room});
    size_t built = 0;
    if (n > 0)
        built = RudpMakeSegment(frame, c, kRudpPsh | kRudpAck, static_cast<uint32_t>(n));
    else if (force)
        built = RudpMakeSegment(frame, c, kRudpAck, 0);
    // Whatever was built carries the current acknowledgement, so none is pending any more.
    if (built) c.delayedAckMark = 0;
    return built;
}

namespace {

// What a state's handler is given: the segment (none when the state is only polled) and its
// state flags (0 without a segment).
struct Arrival {
    const RudpSegment* s;
    uint8_t f;
    bool HasPayload() const { return s && s->payloadLength > 0; }
};

size_t OnClosed(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (!a.s) return 0;
    if (a.f == kRudpSyn) {
        // The peer's SYN used up one number, so its first data byte is the one after.
        c.receive.SetAll(c.receivedSeq + 1);
        c.send.SetAll(InitialSequence(c));
        c.ownWindow = kRudpOpenWindow;
        if (Ask(c, RudpEvent::Opening)) {
            RudpSetState(c, RudpState::SynRcvd, c.now);
            return Reply(c, frame, kRudpSyn | kRudpAck);
        }
    }
    return RudpResetReply(frame, *a.s);
}

size_t OnSynRcvd(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (!a.s) return 0;
    ReceiveData(c, *a.s);
    if (a.f == kRudpAck && c.receivedSeq <= c.receive.In() && c.receivedAck == c.send.Out()) {
        // If the owner refuses now, the connection closes through ActiveClose and is not reset.
        RudpSetState(c,
                     Ask(c, RudpEvent::Connected) ? RudpState::Established : RudpState::ActiveClose,
                     c.now);
        return 0;
    }
    if (c.receivedSeq == c.receive.In() - 1)
        return Reply(c, frame, kRudpSyn | kRudpAck);  // our SYN|ACK went missing
    return 0;
}

size_t OnEstablished(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (a.f != 0) RudpSetState(c, RudpState::Established, c.now);
    // A FIN counts only when no bytes before it are missing. Otherwise the connection stays open
    // until the gap is filled.
    if ((a.f & kRudpFin) && c.receivedSeq == c.receive.In()) {
        ReceiveData(c, *a.s);
        if (Ask(c, RudpEvent::Closing)) {
            // The state is set before the reply is built, since RudpMakeSegment adds the peer's
            // FIN to the acknowledgement by state.
            RudpSetState(c, RudpState::LastAck, c.now);
            return Reply(c, frame, kRudpFin | kRudpAck);
        }
        RudpSetState(c, RudpState::CloseWait, c.now);
        return RudpTransmit(c, frame, true);
    }
    if (a.s) ReceiveData(c, *a.s);
    if (!Ask(c, a.HasPayload() ? RudpEvent::DataArrived : RudpEvent::NoData)) {
        RudpSetState(c, RudpState::ActiveClose, c.now);
        return RudpTransmit(c, frame, true);
    }
    // 0 means that no acknowledgement is pending, so a clock at 0 is stored as 1. The mark is set
    // before the transmit, which clears it if outgoing data carries the acknowledgement.
    if (a.HasPayload()) c.delayedAckMark = c.now ? c.now : 1;
    return RudpTransmit(c, frame, false);
}

size_t OnCloseWait(RudpConnection& c, const Arrival&, uint8_t* frame) {
    // Asked at each pass until the owner agrees; until then its remaining data still goes out.
    if (!Ask(c, RudpEvent::Closing)) return RudpTransmit(c, frame, false);
    RudpSetState(c, RudpState::LastAck, c.now);
    return Reply(c, frame, kRudpFin | kRudpAck);
}

// LastAck and Closing: the peer's acknowledgement of our FIN ends the connection.
size_t OnFinAcknowledged(RudpConnection& c, const Arrival& a, uint8_t*) {
    // The peer's FIN used up the number In, so its later segments carry In + 1.
    if (a.s && a.f == kRudpAck && c.receivedSeq == c.receive.In() + 1)
        RudpSetState(c, RudpState::Closed, c.now);
    return 0;
}

// ResetRcvd and TimedWait: nothing is left to wait for.
size_t OnOver(RudpConnection& c, const Arrival&, uint8_t*) {
    RudpSetState(c, RudpState::Closed, c.now);
    return 0;
}

size_t OnActiveOpen(RudpConnection& c, const Arrival&, uint8_t*) {
    // There is no address to resolve, so the next pass can send the SYN.
    RudpSetState(c, RudpState::ArpRcvd, c.now);
    return 0;
}

size_t OnArpSent(RudpConnection&, const Arrival&, uint8_t*) {
    return 0;
}

size_t OnArpRcvd(RudpConnection& c, const Arrival&, uint8_t* frame) {
    // The peer's numbering is unknown until its SYN arrives; OnSynSent sets the ring then.
    c.receive.SetAll(0);
    c.send.SetAll(InitialSequence(c));
    c.ownWindow = kRudpOpenWindow;
    if (!c.explicitLocalPort) c.local.port = RudpNextLocalPort();
    Ask(c, RudpEvent::Opening);
    // SynSent must be set before the reply, so that the SYN gets the number before the first data
    // byte.
    RudpSetState(c, RudpState::SynSent, c.now);
    c.simultaneousOpen = false;
    return Reply(c, frame, kRudpSyn);
}

size_t OnSynSent(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (a.f == kRudpSyn) {
        c.receive.SetAll(c.receivedSeq + 1);
        // Both ends sent a SYN at once. The state stays SynSent, and the flag lets a plain ACK
        // complete the opening below.
        c.simultaneousOpen = true;
        return Reply(c, frame, kRudpAck);
    }
    if ((a.f == (kRudpSyn | kRudpAck) || (a.f == kRudpAck && c.simultaneousOpen)) &&
        c.receivedAck == c.send.Out()) {
        c.receive.SetAll(c.receivedSeq + 1);
        Ask(c, RudpEvent::Connected);
        RudpSetState(c, RudpState::Established, c.now);
        return Reply(c, frame, kRudpAck);
    }
    if (a.f != 0) return RudpResetReply(frame, *a.s);
    return 0;
}

size_t OnActiveClose(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (a.s) ReceiveData(c, *a.s);
    // The FIN waits until the send ring is empty, which means that all data was acknowledged and
    // not just sent.
    if (c.send.DataLength() != 0) return RudpTransmit(c, frame, false);
    Ask(c, RudpEvent::Closing);
    RudpSetState(c, RudpState::FinWait1, c.now);
    return Reply(c, frame, kRudpFin | kRudpAck);
}

size_t OnFinWait1(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (a.s) ReceiveData(c, *a.s);
    if ((a.f & kRudpFin) && c.receivedSeq == c.receive.In()) {
        // Our FIN was numbered Trial, so Trial + 1 acknowledges it: with Trial at 500, an ACK of
        // 501 leads to TimedWait, and 500 leads to Closing, where that acknowledgement is still
        // awaited.
        if ((a.f & kRudpAck) && c.receivedAck == c.send.Trial() + 1)
            RudpSetState(c, RudpState::TimedWait, c.now);
        else if (!(a.f & kRudpAck) || c.receivedAck == c.send.Trial())
            RudpSetState(c, RudpState::Closing, c.now);
        return Reply(c, frame, kRudpAck);
    }
    if ((a.f & kRudpAck) && c.receivedAck == c.send.Trial() + 1)
        RudpSetState(c, RudpState::FinWait2, c.now);
    return 0;
}

size_t OnFinWait2(RudpConnection& c, const Arrival& a, uint8_t* frame) {
    if (a.s) ReceiveData(c, *a.s);
    if ((a.f & kRudpFin) && c.receivedSeq == c.receive.In()) {
        RudpSetState(c, RudpState::TimedWait, c.now);
        // Built in TimedWait, so that both FINs are counted in its numbers.
        return Reply(c, frame, kRudpAck);
    }
    return 0;
}

using StateHandler = size_t (*)(RudpConnection&, const Arrival&, uint8_t* frame);

// One handler per state, in the order of RudpState.
constexpr StateHandler kStateHandlers[] = {
    OnClosed,           // Closed
    OnSynRcvd,          // SynRcvd
    OnEstablished,      // Established
    OnCloseWait,        // CloseWait
    OnFinAcknowledged,  // LastAck
    OnOver,             // ResetRcvd
    OnActiveOpen,       // ActiveOpen
    OnArpSent,          // ArpSent
    OnArpRcvd,          // ArpRcvd
    OnSynSent,          // SynSent
    OnActiveClose,      // ActiveClose
    OnFinWait1,         // FinWait1
    OnFinWait2,         // FinWait2
    OnFinAcknowledged,  // Closing
    OnOver,             // TimedWait
};
// Handlers are found by index, so a state added without one stops the build. This checks the
// number of entries, not their order.
static_assert(std::size(kStateHandlers) == static_cast<size_t>(RudpState::TimedWait) + 1);

}  // namespace

// Makes one step of the state machine, for an arrived segment or, with s null, for a poll. Returns
// the size of the frame to send, or 0 for none.
size_t RudpProcessSegment(RudpConnection& c, const RudpSegment* s, uint8_t* frame) {
    const uint8_t f = s ? s->header.flags & kRudpStateFlags : 0;
    c.arrivalFlags = f;
    if (s) {
        c.receivedSeq = s->header.seq;
        c.receivedAck = s->header.ack;
        c.peerWindow = s->header.window;
        // A reset changes the state before the handler is looked up, so OnOver closes the
        // connection in this same call. Otherwise only an acknowledgement between Out and Trial
        // releases data; one for our FIN lies beyond Trial and is left to the handlers.
        if (f & kRudpRst)
            RudpSetState(c, RudpState::ResetRcvd, c.now);
        else if ((f & kRudpAck) && RudpSeqInRange(c.receivedAck, c.send.Out(), c.send.Trial()))
            c.send.Acknowledge(c.receivedAck);
    }
    const auto state = static_cast<size_t>(c.state);
    const size_t n =
        state < std::size(kStateHandlers) ? kStateHandlers[state](c, Arrival{s, f}, frame) : 0;
    // Cleared so that a later change made by a timer is not traced as caused by this segment.
    c.arrivalFlags = 0;
    return n;
}

// Works only on a closed connection. With a localPort of 0, OnArpRcvd picks the port later.
int RudpOpen(RudpConnection& c, RudpEndpoint local, RudpEndpoint remote, uint16_t localPort,
             uint32_t now) {
    if (c.state != RudpState::Closed) return 0;
    c.now = now;
    c.local = local;
    c.explicitLocalPort = false;
    if (localPort != 0) {
        c.local.port = localPort;
        c.explicitLocalPort = true;
    }
    c.remote = remote;
    // Segments held from an earlier connection must not be replayed into this one.
    for (RudpHeld& slot : c.held) slot.length = 0;
    c.delayedAckMark = 0;
    RudpSetState(c, RudpState::ActiveOpen, now);
    uint8_t frame[kRudpMaxDatagram];
    // Moves ActiveOpen on to ArpRcvd and builds no frame, so the local buffer can be thrown away.
    RudpProcessSegment(c, nullptr, frame);
    return 1;
}

// Starts an orderly close and returns 1 only if the connection is already closed; RudpTimers and
// RudpDeliver carry the close on.
int RudpBeginClose(RudpConnection& c, uint32_t now) {
    if (Is(c, {RudpState::SynRcvd, RudpState::Established}))
        RudpSetState(c, RudpState::ActiveClose, now);
    return c.state == RudpState::Closed ? 1 : 0;
}

void RudpTimers(RudpConnection& c, uint32_t now, RudpOut& out) {
    if (c.state == RudpState::Closed) return;
    c.now = now;
    uint8_t frame[kRudpMaxDatagram];
    size_t n = 0;
    bool expired = false;
    if (c.timerInterval != 0 && RudpTimerDue(c.timerStart, c.timerInterval, now)) {
        expired = true;
        // The old value is tested, so a count of 3 allows four timeouts, at 3, 2, 1 and 0, and the
        // fifth closes the connection with a reset.
        const int32_t r = c.retriesLeft--;
        if (r >= 0) {
            n = Timeout(c, frame);
        } else {
            RudpSetState(c, RudpState::Closed, now);
            n = RudpMakeSegment(frame, c, kRudpRst, 0);
        }
    } else {
        n = RudpProcessSegment(c, nullptr, frame);
    }
    // Sends a bare ACK only if this pass built nothing else.
    if (n == 0 && c.delayedAckMark != 0 && AckDue(c, now)) n = RudpTransmit(c, frame, true);
    // A timeout with nothing to repeat sends the short keep-alive, which RudpCheckHeader rejects
    // for its size on arrival.
    if (n > 0)
        out.Push(frame, n);
    else if (expired)
        out.Push(kKeepAlive, sizeof kKeepAlive);
}

void RudpDeliver(RudpConnection& c, const uint8_t* datagram, size_t length, RudpEndpoint source,
                 RudpEndpoint local, uint32_t now, RudpOut& out) {
    RudpSegment s;
    if (RudpCheckHeader(datagram, length, &s) == 0) return;
    c.now = now;
    uint8_t frame[kRudpMaxDatagram];
    uint8_t replay[kRudpMaxPayload];
    for (;;) {
        const uint8_t f = s.header.flags & kRudpStateFlags;
        bool match = c.local == local && c.remote.address == source.address;
        if (match && f == kRudpSyn)
            c.remote.port = source.port;  // a peer that comes back from a new port
        else if (match)
            match = c.remote.port == source.port;
        // A closed connection takes on the sender's endpoints, which is how an incoming open
        // reaches OnClosed.
        if (!match && c.state == RudpState::Closed) {
            c.local = local;
            c.remote = source;
            match = true;
        }
        // A segment from a stranger is answered with a reset and leaves the connection's state
        // alone.
        out.Push(frame, match ? RudpProcessSegment(c, &s, frame) : RudpResetReply(frame, s));
        if (!match) break;

        RudpHeld* next = nullptr;
        // Looks for a held segment that has become the next one expected and runs it through the
        // loop as if it had just arrived.
        for (RudpHeld& slot : c.held)
            if (slot.length != 0 && slot.header.seq == c.receive.In()) next = &slot;
        if (!next) break;
        s.header = next->header;
        // Copied out because the slot is freed below and may be filled again while the segment is
        // processed.
        std::memcpy(replay, next->payload, next->length);
        s.payload = replay;
        s.payloadLength = next->length;
        next->length = 0;
    }
    // Held segments that start before the next expected byte can't match any more and would block
    // their slots.
    for (RudpHeld& slot : c.held)
        if (slot.length != 0 && Diff(slot.header.seq, c.receive.In()) < 0) slot.length = 0;
}

void RudpSetOwnWindow(RudpConnection& c, uint16_t window, uint32_t now, RudpOut& out) {
    const uint16_t before = c.ownWindow;
    c.ownWindow = window;
    // Announces the window only when it grows from less than one full payload to at least one,
    // since a peer stopped by the small window may have nothing else to wake it.
    if (c.state != RudpState::Established || before >= kRudpMaxPayload || window < kRudpMaxPayload)
        return;
    c.now = now;
    uint8_t frame[kRudpMaxDatagram];
    out.Push(frame, RudpTransmit(c, frame, true));
}

// Tells how long the caller may sleep before RudpTimers has work: -1 for no wake-up, 0 for at
// once, else the time left.
int64_t RudpWakeIn(const RudpConnection& c, uint32_t now) {
    switch (c.state) {
        case RudpState::Closed:
        case RudpState::ArpSent:
            return -1;
        case RudpState::ResetRcvd:
        case RudpState::ActiveOpen:
        case RudpState::ArpRcvd:
        case RudpState::TimedWait:
        // Polled without a pause, because OnCloseWait has to keep asking the owner.
        case RudpState::CloseWait:
            return 0;
        default:
            break;
    }
    const bool sends = c.state == RudpState::Established || c.state == RudpState::ActiveClose;
    // The same room test as in RudpTransmit, so a wake-up at once comes only when a segment can go
    // out.
    if (sends && c.send.UntriedLength() > 0 &&
        int64_t{c.peerWindow} - int64_t{c.send.TriedLength()} > 0)
        return 0;
    if (c.state == RudpState::ActiveClose && c.send.DataLength() == 0) return 0;
    int64_t wait = c.timerInterval == 0 ? 0 : int64_t{c.timerInterval} - (now - c.timerStart);
    if (c.delayedAckMark != 0) {
        if (AckDue(c, now)) return 0;
        // AckDue needs more than the delay to have passed, hence the 1: with a delay of 200 and 50
        // gone, the wait is 151.
        wait = std::min<int64_t>(wait, int64_t{kRudpAckDelay} + 1 - (now - c.delayedAckMark));
    }
    // An overdue timer makes the difference negative, which becomes 0 here and so is not taken for
    // the -1 above.
    return std::max<int64_t>(wait, 0);
}

}  // namespace qz
