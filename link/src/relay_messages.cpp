// Relay server messages: building the client's, sizing and reassembling the server's.
#include "relay_messages.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/byte_order.h"

namespace qz::relay {

namespace {

// Builds the little-endian messages the client sends to the relay server, and cuts the server's
// byte stream back into whole messages. The builders fill arrays that start out zeroed, so bytes
// they don't write go out as 0. On the receiving side, Inbox::Peek reads the type at the front and
// gets the message length from ServerMessageSize, and Consume then drops the bytes that were used.
Pair MakePair(uint32_t type, uint32_t a, uint32_t b) {
    Pair p{};
    platform::PutLe32(p.data(), type);
    platform::PutLe32(p.data() + 4, a);
    platform::PutLe32(p.data() + 8, b);
    return p;
}

}  // namespace

std::array<uint8_t, kKeepAliveSize> KeepAlivePkt() {
    return {};
}

std::array<uint8_t, kRegisterPeerSize> RegisterPeerPkt(const char* localText, uint32_t localPort,
                                                       uint32_t valueA, uint32_t valueB) {
    std::array<uint8_t, kRegisterPeerSize> p{};
    platform::PutLe32(p.data(), kRegisterPeer);
    // Copies at most 31 characters into the zeroed field, so its last byte stays a terminator.
    std::memcpy(p.data() + 4, localText, strnlen(localText, kTextField - 1));
    platform::PutLe32(p.data() + 36, localPort);
    platform::PutLe32(p.data() + 40, valueA);
    platform::PutLe32(p.data() + 44, valueB);
    p[110] = 2;
    return p;
}

Pair FindPeerPkt(uint32_t key1, uint32_t key2) {
    return MakePair(kFindPeer, key1, key2);
}
Pair FindPeerUnlockPkt(uint32_t key1, uint32_t key2) {
    return MakePair(kFindPeerUnlock, key1, key2);
}
Pair ToRelayPkt(uint32_t registrationValue, uint32_t pairing) {
    return MakePair(kToRelay, registrationValue, pairing);
}
Pair UdpFindPeerPkt(uint32_t registrationValue, uint32_t pairing) {
    return MakePair(kUdpFindPeer, registrationValue, pairing);
}

size_t ServerMessageSize(uint32_t type) {
    switch (type) {
        case kKeepAlive:
            return kKeepAliveSize;
        case kRegisterPeerRes:
            return kRegisterPeerResSize;
        case kNewUserLogin:
            return kNewUserLoginSize;
        case kNewUserUdp:
            return kNewUserUdpSize;
        case kNewUserLoginRelayedRes:
            return kRelayedResSize;
        default:
            // 0 doubles as the mark of a type not taken, which Peek reports as Unknown.
            return 0;
    }
}

std::optional<uint32_t> PeerAddress(const uint8_t* field) {
    char text[kTextField];
    std::memcpy(text, field, kTextField);
    // inet_pton reads up to a terminator, so a field without one would be read past its 32 bytes.
    if (!std::memchr(text, '\0', kTextField)) return std::nullopt;
    in_addr a{};
    // inet_pton takes only the four-part decimal form, no shorthand, hex or octal.
    if (::inet_pton(AF_INET, text, &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

Inbox::Front Inbox::Peek(const uint8_t** message, size_t* size) const {
    *message = bytes_.data();
    *size = 0;
    // The type takes 4 bytes; with fewer held, the size can't be looked up yet.
    if (held_ < 4) return Front::NeedMore;
    const size_t need = ServerMessageSize(platform::GetLe32(bytes_.data()));
    if (need == 0) return Front::Unknown;
    if (held_ < need) return Front::NeedMore;
    *size = need;
    return Front::Message;
}

void Inbox::Consume(size_t n) {
    if (n > held_) n = held_;
    // The two ranges can overlap, hence memmove. A message pointer from an earlier Peek shows
    // other bytes after this.
    std::memmove(bytes_.data(), bytes_.data() + n, held_ - n);
    held_ -= n;
}

}  // namespace qz::relay
