// libFuzzer target over what a relay server and a reliable-UDP peer can send: the input is cut
// into server stream pieces for the message reassembly (with the peer address texts read from
// every whole message), then into datagrams for one reliable-UDP stream driven with ticks,
// reads and writes. A broken invariant traps.
#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"
#include "relay_messages.h"
#include "rudp_stream.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Reads from the front of the input; past the end it reads zeros.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    const uint8_t* Take(size_t* n) {
        *n = std::min(*n, size_ - pos_);
        const uint8_t* p = data_ + pos_;
        pos_ += *n;
        return p;
    }
    bool Done() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void ServerStream(Reader& in) {
    namespace relay = qz::relay;
    relay::Inbox inbox;
    const int pieces = in.U8() % 16;
    for (int i = 0; i < pieces; ++i) {
        size_t n = std::min<size_t>(in.U16() % 300, inbox.RoomSize());
        const uint8_t* p = in.Take(&n);
        std::copy(p, p + n, inbox.Room());
        inbox.Added(n);
        Require(inbox.Held() <= relay::Inbox::kCapacity);
        const uint8_t* m = nullptr;
        size_t size = 0;
        while (inbox.Peek(&m, &size) == relay::Inbox::Front::Message) {
            Require(size == relay::ServerMessageSize(platform::GetLe32(m)) && size <= inbox.Held());
            if (size == relay::kNewUserLoginSize) relay::PeerAddress(m + relay::kPeerTextAt);
            if (size == relay::kNewUserUdpSize) relay::PeerAddress(m + relay::kUdpTextAt);
            inbox.Consume(size);
        }
    }
}

void CheckOut(const qz::RudpOut& out) {
    Require(out.count >= 0 && out.count <= qz::RudpOut::kRoom);
    for (int i = 0; i < out.count; ++i)
        Require(out.length[i] == 4 ||
                (out.length[i] >= qz::kRudpHeaderSize && out.length[i] <= qz::kRudpMaxDatagram));
}

void Datagrams(Reader& in) {
    static qz::RudpStream stream;  // large: kept between runs, reset below
    stream.SetClosed(0);
    const qz::RudpEndpoint self{0x7F000001, 4000};
    const qz::RudpEndpoint peer{0x7F000001, 5000};
    stream.Connection().fixedIsn = 1000u + in.U8();
    if (in.U8() & 1)
        stream.Open(self, peer, 0);
    else
        stream.Listen(self);
    qz::RudpOut out;
    uint32_t now = 1;
    uint8_t buf[2048];
    while (!in.Done()) {
        const uint8_t op = in.U8();
        switch (op % 4) {
            case 0: {
                size_t n = in.U16() % 600;
                const uint8_t* d = in.Take(&n);
                const bool fromPeer = (op & 0x80) == 0;
                stream.Deliver(d, n, fromPeer ? peer : qz::RudpEndpoint{0x7F000002, 5000}, now,
                               out);
                break;
            }
            case 1:
                now += in.U16();
                stream.Tick(now, out);
                break;
            case 2:
                stream.Read(buf, in.U16() % sizeof buf, now, out);
                break;
            case 3:
                stream.Write(buf, in.U16() % sizeof buf);
                break;
        }
        CheckOut(out);
        out.Clear();
        const qz::RudpConnection& c = stream.Connection();
        Require(c.receive.DataLength() < qz::kRudpReceiveRing);
        Require(c.send.DataLength() < qz::kRudpSendRing);
        Require(c.send.TriedLength() <= c.send.DataLength());
        Require(stream.Staged() <= qz::kRudpStaging);
        Require(stream.WakeIn(now) >= -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    ServerStream(in);
    Datagrams(in);
    return 0;
}
