// The RTP session of the voice path (oRTP, no scheduler): PCMU both ways, the station's
// address learned from its packets, and only packets from the signalling peer's address taken.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <ortp/rtpsession.h>

namespace voip {

void RtpStackStart();
void RtpStackStop();

struct RtpLink {
    RtpSession* session = nullptr;
    // The receive filter the session calls; it lives here, beside the session it serves.
    RtpTransport filter{};
    // The peer's IPv4 address in network order; 0 takes nothing.
    in_addr_t peer = 0;
};

// A session on the local address and ports; false when it cannot be opened.
bool voip_rtp_open(RtpLink& r, const std::string& localAddress, int rtpPort, int rtcpPort);
// Destroys the session (the picture is cleared by the caller).
void voip_rtp_close(RtpLink& r);
// The session's RTP socket, -1 when none.
int RtpSocket(const RtpLink& r);
void RtpSend(RtpLink& r, const uint8_t* payload, size_t length, uint32_t timestamp);
// Fills block from timestamp on, as far as the stack has data; returns the bytes received.
size_t RtpReceive(RtpLink& r, uint8_t* block, size_t length, uint32_t timestamp);

}  // namespace voip
