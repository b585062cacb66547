// The door phone's 16-byte signalling datagram and its codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace voip {

enum SignalCode : uint8_t {
    SIG_RING = 0xB3,
    SIG_RINGING = 0xB4,
    SIG_BYE = 0xB5,
    SIG_OK = 0xC8,
    SIG_TALK = 0xC9,
    SIG_ALIVE = 0xCA,
    SIG_SIGNAL = 0xCB,
    SIG_PICTURE = 0xCC,
};

constexpr size_t kSignalPacketSize = 16;
constexpr size_t kPicturePacketSize = 1040;

using SignalPacket = std::array<uint8_t, kSignalPacketSize>;

// Code, three zeros, the PC's RTP and RTCP ports, A and B; all big-endian.
SignalPacket MakeSignalPacket(uint8_t code, uint16_t rtpPort, uint16_t rtcpPort, uint32_t a,
                              uint32_t b);
// Bytes 8 to 11 of a received datagram: the station's info word.
uint32_t SignalInfoWord(const uint8_t* datagram);

}  // namespace voip
