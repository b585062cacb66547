// Link settings that come from the environment, each with its default.
#pragma once

namespace qz {

// How long a TCP connect may take before it counts as failed (QZ_LINK_CONNECT_TIMEOUT_MS).
int TcpConnectTimeoutMs();
// How long the listen mode waits for a terminal to connect in (QZ_LINK_LISTEN_TIMEOUT_MS).
int TcpListenTimeoutMs();

}  // namespace qz
