// Messages between the relay client and the relay server (little-endian, type first), and the
// buffer that reassembles the server's messages from its TCP stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qz::relay {

enum MessageType : uint32_t {
    kKeepAlive = 0,
    kRegisterPeer = 1,
    kRegisterPeerRes = 2,
    kFindPeer = 3,
    kNewUserLogin = 4,
    kToRelay = 10,
    kFindPeerUnlock = 11,
    kUdpFindPeer = 12,
    kNewUserUdp = 15,
    kNewUserLoginRelayedRes = 16,
};

constexpr size_t kKeepAliveSize = 4;
constexpr size_t kRegisterPeerSize = 112;
constexpr size_t kRegisterPeerResSize = 48;
constexpr size_t kNewUserLoginSize = 116;
constexpr size_t kNewUserUdpSize = 44;
constexpr size_t kRelayedResSize = 12;
constexpr size_t kPairSize = 12;  // type and two 32-bit values
constexpr size_t kTextField = 32;

// Field places.
constexpr size_t kRegistrationValueAt = 44;  // RegisterPeerRes
constexpr size_t kPeerTextAt = 4;            // NewUserLogin
constexpr size_t kPeerPortAt = 36;
constexpr size_t kPairingAt = 40;
constexpr size_t kPeerMachineIdAt = 52;
constexpr size_t kPeerPasswordAt = 56;
constexpr size_t kDate1At = 52;
constexpr size_t kDate2At = 60;
constexpr size_t kUdpFoundAt = 4;  // NewUserUdp
constexpr size_t kUdpTextAt = 8;
constexpr size_t kUdpPortAt = 40;

using Pair = std::array<uint8_t, kPairSize>;

std::array<uint8_t, kKeepAliveSize> KeepAlivePkt();
// localText: the client's end of the server connection, cut to 31 characters.
std::array<uint8_t, kRegisterPeerSize> RegisterPeerPkt(const char* localText, uint32_t localPort,
                                                       uint32_t valueA, uint32_t valueB);
Pair FindPeerPkt(uint32_t key1, uint32_t key2);
Pair FindPeerUnlockPkt(uint32_t key1, uint32_t key2);
Pair ToRelayPkt(uint32_t registrationValue, uint32_t pairing);
Pair UdpFindPeerPkt(uint32_t registrationValue, uint32_t pairing);

// Size of a server message of this type; 0 for a type the client does not take.
size_t ServerMessageSize(uint32_t type);

// A 32-byte text field as a strict dotted IPv4 address (host order); none when the field holds
// anything else or has no terminator within its 32 bytes.
std::optional<uint32_t> PeerAddress(const uint8_t* field);

// Reassembles server messages: bytes go in at the back, whole messages come out at the front.
class Inbox {
  public:
    static constexpr size_t kCapacity = 4096;
    enum class Front { Message, NeedMore, Unknown };

    uint8_t* Room() { return bytes_.data() + held_; }
    size_t RoomSize() const { return kCapacity - held_; }
    void Added(size_t n) { held_ += n; }
    size_t Held() const { return held_; }
    // The front of the held bytes; its size when a whole message stands there.
    Front Peek(const uint8_t** message, size_t* size) const;
    void Consume(size_t n);

  private:
    std::array<uint8_t, kCapacity> bytes_{};
    size_t held_ = 0;
};

}  // namespace qz::relay
