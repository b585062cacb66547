// The signalling datagram.
#include "signal_packet.h"

namespace voip {

namespace {
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v >> 16));
    Put16(p + 2, static_cast<uint16_t>(v));
}
}  // namespace

SignalPacket MakeSignalPacket(uint8_t code, uint16_t rtpPort, uint16_t rtcpPort, uint32_t a,
                              uint32_t b) {
    SignalPacket p{};
    p[0] = code;
    Put16(&p[4], rtpPort);
    Put16(&p[6], rtcpPort);
    Put32(&p[8], a);
    Put32(&p[12], b);
    return p;
}

uint32_t SignalInfoWord(const uint8_t* d) {
    return static_cast<uint32_t>(d[8]) << 24 | static_cast<uint32_t>(d[9]) << 16 |
           static_cast<uint32_t>(d[10]) << 8 | d[11];
}

}  // namespace voip
