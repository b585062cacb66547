// The RTP session through oRTP.
#include "rtp_link.h"

#include <ortp/ortp.h>

#include <cerrno>

#include "trace.h"

namespace voip {

namespace {

// Opens, feeds, drains and closes one oRTP session for the voice call. The session's RTP endpoint
// is replaced by a small transport whose receive drops datagrams that do not come from the address
// in RtpLink::peer, while sends and the socket query pass straight through. The stack must be
// started before a session is opened, and without an open session sending and receiving do
// nothing.
constexpr int kJitterMs = 40;

// The session's own receive, keeping only datagrams from the peer's address: a stranger who
// learns the port cannot take over the symmetric RTP path.
int PeerOnlyReceive(RtpTransport* t, mblk_t* msg, int flags, struct sockaddr* from,
                    socklen_t* fromlen) {
    auto* link = static_cast<RtpLink*>(t->data);
    const socklen_t room = fromlen ? *fromlen : 0;
    uint8_t* const start = msg->b_wptr;
    // Each retry restores the address room and the write position, so a dropped datagram leaves no
    // trace for the next one. The loop ends when the non-blocking receive reports nothing more or
    // an error.
    for (;;) {
        if (fromlen) *fromlen = room;
        msg->b_wptr = start;
        const int n = rtp_session_recvfrom(t->session, TRUE, msg, flags, from, fromlen);
        if (n <= 0) return n;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(from);
        if (link->peer != 0 && from && sin->sin_family == AF_INET &&
            sin->sin_addr.s_addr == link->peer)
            return n;
    }
}

int SessionSend(RtpTransport* t, mblk_t* msg, int flags, const struct sockaddr* to, socklen_t len) {
    return rtp_session_sendto(t->session, TRUE, msg, flags, to, len);
}

ortp_socket_t SessionSocket(RtpTransport* t) {
    return t->session ? t->session->rtp.gs.socket : -1;
}

// The filter is a member of RtpLink, not an allocation of its own, so closing or destroying it
// must free nothing.
void Nothing(RtpTransport*) {}

}  // namespace

void RtpStackStart() {
    ortp_init();
    ortp_set_log_level_mask(NULL, 0);
}

void RtpStackStop() {
    ortp_exit();
}

bool voip_rtp_open(RtpLink& r, const std::string& localAddress, int rtpPort, int rtcpPort) {
    voip_rtp_close(r);
    RtpSession* s = rtp_session_new(RTP_SESSION_SENDRECV);
    if (!s) return false;
    rtp_session_set_scheduling_mode(s, 0);
    rtp_session_set_blocking_mode(s, 0);
    if (rtp_session_set_local_addr(s, localAddress.c_str(), rtpPort, rtcpPort) != 0) {
        rtp_session_destroy(s);
        return false;
    }
    VoipTrace("QZVoIP: bound local net addr = %s\r\n", localAddress.c_str());
    rtp_session_set_symmetric_rtp(s, TRUE);
    rtp_session_set_connected_mode(s, TRUE);
    // At PCMU's 8000 samples a second, 40 ms is 320 samples of starting delay, which the adaptive
    // mode may then change.
    rtp_session_set_jitter_compensation(s, kJitterMs);
    rtp_session_enable_adaptive_jitter_compensation(s, TRUE);
    rtp_session_set_profile(s, &av_profile);
    rtp_session_set_payload_type(s, 0);

    r.filter = RtpTransport{};
    // The filter finds the peer through this pointer, so an RtpLink must stay at the same address
    // while its session is open.
    r.filter.data = &r;
    r.filter.session = s;
    r.filter.t_getsocket = SessionSocket;
    r.filter.t_sendto = SessionSend;
    r.filter.t_recvfrom = PeerOnlyReceive;
    r.filter.t_close = Nothing;
    r.filter.t_destroy = Nothing;
    RtpTransport* rtp = nullptr;
    RtpTransport* rtcp = nullptr;
    rtp_session_get_transports(s, &rtp, &rtcp);
    if (!rtp) {
        rtp_session_destroy(s);
        return false;
    }
    meta_rtp_transport_set_endpoint(rtp, &r.filter);
    // Set last, so a failed open leaves the null that voip_rtp_close stored.
    r.session = s;
    return true;
}

void voip_rtp_close(RtpLink& r) {
    if (r.session) rtp_session_destroy(r.session);
    r.session = nullptr;
}

int RtpSocket(const RtpLink& r) {
    return r.session ? rtp_session_get_rtp_socket(r.session) : -1;
}

void RtpSend(RtpLink& r, const uint8_t* payload, size_t length, uint32_t timestamp) {
    if (!r.session) return;
    mblk_t* m = rtp_session_create_packet(r.session, RTP_FIXED_HEADER_SIZE, payload, length);
    if (m) rtp_session_sendm_with_ts(r.session, m, timestamp);
}

size_t RtpReceive(RtpLink& r, uint8_t* block, size_t length, uint32_t timestamp) {
    if (!r.session) return 0;
    size_t got = 0;
    int more = 0;
    // One read may cover only part of the block: with length 160, a first read of 100 bytes with
    // more set is followed by one for the remaining 60.
    do {
        more = 0;
        const int n = rtp_session_recv_with_ts(r.session, block + got,
                                               static_cast<int>(length - got), timestamp, &more);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    } while (got < length && more);
    return got;
}

}  // namespace voip
