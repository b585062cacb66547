// Reliable-UDP engine: one byte-stream connection over datagrams as a pure state machine. It
// owns no thread, socket or clock: every call takes the millisecond tick and hands back the
// datagrams to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qz {

constexpr size_t kRudpHeaderSize = 12;
constexpr size_t kRudpMaxPayload = 500;
constexpr size_t kRudpMaxDatagram = kRudpHeaderSize + kRudpMaxPayload;
constexpr uint16_t kRudpReceiveRing = 501;
constexpr uint16_t kRudpSendRing = 1501;
constexpr uint16_t kRudpOpenWindow = 1500;
constexpr uint32_t kRudpInterval = 500;
constexpr int32_t kRudpRetries = 12;
constexpr int32_t kRudpEstablishedRetries = 120;
constexpr uint32_t kRudpAckDelay = 200;
constexpr uint32_t kRudpAckBytes = 1000;

enum RudpFlag : uint8_t {
    kRudpFin = 0x01,
    kRudpSyn = 0x02,
    kRudpRst = 0x04,
    kRudpPsh = 0x08,
    kRudpAck = 0x10,
    kRudpUrg = 0x20,
};
constexpr uint8_t kRudpStateFlags = kRudpFin | kRudpSyn | kRudpRst | kRudpAck;

enum class RudpState : int32_t {
    Closed = 0,
    SynRcvd = 1,
    Established = 2,
    CloseWait = 3,
    LastAck = 4,
    ResetRcvd = 5,
    ActiveOpen = 6,
    ArpSent = 7,
    ArpRcvd = 8,
    SynSent = 9,
    ActiveClose = 10,
    FinWait1 = 11,
    FinWait2 = 12,
    Closing = 13,
    TimedWait = 14,
};
const char* RudpStateName(RudpState state);
const char* RudpFlagName(uint8_t flag);

enum class RudpEvent : int32_t {
    Opening = 1,
    Connected = 2,
    DataArrived = 3,
    NoData = 4,
    Closing = 5
};

// Byte ring whose counters are absolute sequence numbers. Places in the data area follow the
// out counter, not the counter modulo the length, so that a counter wrap lands where it should.
class RudpRing {
  public:
    RudpRing(uint8_t* data, uint16_t length) : data_(data), length_(length) {}

    uint32_t In() const { return in_; }
    uint32_t Out() const { return out_; }
    uint32_t Trial() const { return trial_; }
    uint32_t DataLength() const { return in_ - out_; }
    uint32_t FreeLength() const { return length_ ? length_ - DataLength() - 1 : 0; }
    uint32_t UntriedLength() const { return in_ - trial_; }
    uint32_t TriedLength() const { return trial_ - out_; }

    uint32_t Put(const uint8_t* bytes, uint32_t n);
    uint32_t Get(uint8_t* buffer, uint32_t n);
    uint32_t Try(uint8_t* buffer, uint32_t n);
    void SetAll(uint32_t c);
    // The peer has everything before c (c between out and trial).
    void Acknowledge(uint32_t c);
    // Go-back: everything unacknowledged counts as untried again.
    void Rewind() { trial_ = out_; }

  private:
    uint32_t Copy(uint32_t from, uint8_t* buffer, uint32_t n) const;
    uint32_t PlaceOf(uint32_t c) const { return (outPlace_ + (c - out_)) % length_; }

    uint8_t* data_;
    uint16_t length_;
    uint32_t in_ = 0;
    uint32_t out_ = 0;
    uint32_t trial_ = 0;
    uint32_t outPlace_ = 0;
};

// IPv4 address and UDP port, host order.
struct RudpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const RudpEndpoint&) const = default;
};

struct RudpHeader {
    uint32_t seq = 0;
    uint32_t ack = 0;
    uint8_t flags = 0;
    uint16_t window = 0;
};

// A received segment: header in host order and its payload.
struct RudpSegment {
    RudpHeader header;
    const uint8_t* payload = nullptr;
    int32_t payloadLength = -1;  // -1: header only
};

// Writes the 12-byte header in network order; gives 12 + payload length.
size_t RudpBuildHeader(uint8_t* frame, const RudpHeader& header, size_t payloadLength);
// 0: not a segment (below 12 or above 512 bytes); -1: header only; else the payload length.
int32_t RudpCheckHeader(const uint8_t* datagram, size_t length, RudpSegment* segment);

// The datagrams one call asks to send, in order; fixed room, no allocation.
struct RudpOut {
    static constexpr int kRoom = 4;
    uint8_t data[kRoom][kRudpMaxDatagram];
    uint16_t length[kRoom];
    int count = 0;
    void Clear() { count = 0; }
    void Push(const uint8_t* bytes, size_t n);
};

class RudpConnection;

// What the engine asks its owner; 1 accepts, 0 refuses.
class RudpOwner {
  public:
    virtual ~RudpOwner() = default;
    virtual int OnConnectionEvent(RudpConnection& connection, RudpEvent event) = 0;
};

struct RudpHeld {
    uint16_t length = 0;  // 0: free
    RudpHeader header;
    uint8_t payload[kRudpMaxPayload];
};

class RudpConnection {
  public:
    explicit RudpConnection(RudpOwner* owner) : owner(owner) {}
    RudpConnection(const RudpConnection&) = delete;
    RudpConnection& operator=(const RudpConnection&) = delete;

    RudpOwner* owner;
    RudpRing receive{receiveData_, kRudpReceiveRing};
    RudpRing send{sendData_, kRudpSendRing};
    RudpEndpoint local;
    RudpEndpoint remote;
    RudpState state = RudpState::Closed;
    bool explicitLocalPort = false;
    bool simultaneousOpen = false;
    uint32_t timerStart = 0;
    uint32_t timerInterval = 0;
    int32_t retriesLeft = 0;
    uint16_t ownWindow = 0;
    uint16_t peerWindow = 0;
    uint32_t receivedSeq = 0;
    uint32_t receivedAck = 0;
    uint8_t lastFlags = 0;
    RudpHeld held[2];
    uint32_t delayedAckMark = 0;
    uint32_t lastAckSent = 0;
    uint16_t lastWindowSent = 0;  // window field of the last segment built
    // Initial sequence numbers are random; a test fixes them here.
    std::optional<uint32_t> fixedIsn;
    // The tick of the call in hand.
    uint32_t now = 0;
    // State flags of the segment in hand; 0 when none. Only the trace reads it.
    uint8_t arrivalFlags = 0;

  private:
    uint8_t receiveData_[kRudpReceiveRing];
    uint8_t sendData_[kRudpSendRing];
};

// Active open of a closed connection; the SYN goes out at the next RudpTimers. 1/0.
int RudpOpen(RudpConnection& c, RudpEndpoint local, RudpEndpoint remote, uint16_t localPort,
             uint32_t now);
// States 1 and 2 start closing from this side; 1 when the connection is closed.
int RudpBeginClose(RudpConnection& c, uint32_t now);
// The one place that changes the state; a change is traced.
void RudpSetState(RudpConnection& c, RudpState state, uint32_t now);
// The timed work: expiries, the poll of the state, delayed acknowledgements.
void RudpTimers(RudpConnection& c, uint32_t now, RudpOut& out);
// One received datagram from source to local.
void RudpDeliver(RudpConnection& c, const uint8_t* datagram, size_t length, RudpEndpoint source,
                 RudpEndpoint local, uint32_t now, RudpOut& out);
// The owner's window after a reader took bytes; an acknowledgement goes out at once when the
// window opens from below one segment, since the peer may be waiting for exactly that.
void RudpSetOwnWindow(RudpConnection& c, uint16_t window, uint32_t now, RudpOut& out);
// Milliseconds until the connection needs RudpTimers again; -1: not before a datagram arrives.
int64_t RudpWakeIn(const RudpConnection& c, uint32_t now);

// Inner steps, open for the tests.
size_t RudpMakeSegment(uint8_t* frame, RudpConnection& c, uint8_t flags, uint32_t largestPayload);
size_t RudpTransmit(RudpConnection& c, uint8_t* frame, bool force);
size_t RudpResetReply(uint8_t* frame, const RudpSegment& segment);
size_t RudpProcessSegment(RudpConnection& c, const RudpSegment* segment, uint8_t* frame);
bool RudpSeqInRange(uint32_t value, uint32_t low, uint32_t high);
bool RudpTimerDue(uint32_t& start, uint32_t interval, uint32_t now);
// The process-wide local port counter: 1025 … 4999, then 1024.
uint16_t RudpNextLocalPort();
void RudpSetLocalPortCounter(uint16_t value);

}  // namespace qz
