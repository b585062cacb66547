// The signalling datagram.
#include "signal_packet.h"

#include "platform/byte_order.h"

namespace voip {

// Packs and reads the fixed-layout signalling datagram; bytes 1 to 3 stay zero from the
// value-initialised array, and SignalInfoWord reads the offset where a is written.
SignalPacket MakeSignalPacket(uint8_t code, uint16_t rtpPort, uint16_t rtcpPort, uint32_t a,
                              uint32_t b) {
    SignalPacket p{};
    p[0] = code;
    platform::PutBe16(&p[4], rtpPort);
    platform::PutBe16(&p[6], rtcpPort);
    platform::PutBe32(&p[8], a);
    platform::PutBe32(&p[12], b);
    return p;
}

uint32_t SignalInfoWord(const uint8_t* d) {
    return platform::GetBe32(d + 8);
}

}  // namespace voip
