/*
 * Looks up each link setting in the environment on every call, caching nothing, and falls back to
 * a default.
 */
#include "settings.h"

#include <cstdlib>

namespace qz {

namespace {
int EnvMs(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text after the digits, as in "5s", gives the fallback, and so does an overflow, which strtol
    // clamps to LONG_MAX or LONG_MIN.
    if (*end != '\0' || value <= 0 || value > 600000) return fallback;
    return static_cast<int>(value);
}
}  // namespace

int TcpConnectTimeoutMs() {
    return EnvMs("QZ_LINK_CONNECT_TIMEOUT_MS", 5000);
}
int TcpListenTimeoutMs() {
    return EnvMs("QZ_LINK_LISTEN_TIMEOUT_MS", 12000);
}
std::string SerialDevicePath(int port) {
    if (port < 1) return {};
    const std::string name = "QZ_LINK_COM" + std::to_string(port);
    // A variable set to nothing counts as unset, so port 1 still gets /dev/ttyS0.
    if (const char* path = std::getenv(name.c_str()); path && *path) return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string UsbSystemRoot() {
    const char* root = std::getenv("QZ_LINK_USB_ROOT");
    return root ? root : "";
}

}  // namespace qz
