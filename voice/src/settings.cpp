// Door-phone settings.
#include "settings.h"

#include <cstdlib>
#include <sstream>

namespace voip {

namespace {
// Reads the door phone's settings from environment variables at each call, so nothing is cached
// here. A port that is unset, empty or not a valid number gives its default.
int EnvPort(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number in range: 5004x, 0 and 65536 all give the fallback.
    if (*end != '\0' || value < 1 || value > 65535) return fallback;
    return static_cast<int>(value);
}
}  // namespace

std::vector<std::string> BindAddresses() {
    std::vector<std::string> out;
    const char* text = std::getenv("QZ_VOIP_BIND");
    if (!text) return out;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        const auto first = item.find_first_not_of(' ');
        const auto last = item.find_last_not_of(' ');
        // Spaces around an item go and blank items are skipped, so "a, ,b" yields a and b.
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
    }
    return out;
}

int SignalPort() {
    return EnvPort("QZ_VOIP_SIGNAL_PORT", 5060);
}
int RtpPort() {
    return EnvPort("QZ_VOIP_RTP_PORT", 5004);
}
int RtcpPort() {
    return EnvPort("QZ_VOIP_RTCP_PORT", 5005);
}

std::string AlsaDevice() {
    const char* name = std::getenv("QZ_VOIP_ALSA_DEVICE");
    return name && *name ? name : "default";
}

}  // namespace voip
