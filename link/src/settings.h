// Link settings that come from the environment, each with its default.
#pragma once

#include <string>

namespace qz {

// How long a TCP connect may take before it counts as failed (QZ_LINK_CONNECT_TIMEOUT_MS).
int TcpConnectTimeoutMs();
// How long the listen mode waits for a terminal to connect in (QZ_LINK_LISTEN_TIMEOUT_MS).
int TcpListenTimeoutMs();
// The device behind port n of "COM%d": QZ_LINK_COM<n> when set, else /dev/ttyS{n-1}; empty
// for a port number below 1.
std::string SerialDevicePath(int port);
// The folder that the USB search reads sysfs, the mount table and the device nodes under
// (QZ_LINK_USB_ROOT); empty for this machine's own.
std::string UsbSystemRoot();

}  // namespace qz
