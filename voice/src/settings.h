// Door-phone settings from the environment, each with its default.
#pragma once

#include <string>
#include <vector>

namespace voip {

// The local IPv4 addresses to bind the signalling sockets to (QZ_VOIP_BIND, comma-separated);
// empty means every local IPv4 address.
std::vector<std::string> BindAddresses();
// QZ_VOIP_SIGNAL_PORT (5060), QZ_VOIP_RTP_PORT (5004), QZ_VOIP_RTCP_PORT (5005).
int SignalPort();
int RtpPort();
int RtcpPort();
// The ALSA device (QZ_VOIP_ALSA_DEVICE, "default").
std::string AlsaDevice();

}  // namespace voip
