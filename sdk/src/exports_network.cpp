// The ICMP event probe: no terminal entry and no link needed.
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "address.h"
#include "codepage.h"
#include "event_poll.h"
#include "export_helpers.h"
#include "trv9qpcdll.h"

using namespace sdk;
using namespace sdk::exports;

namespace {

std::mutex g_channelLock;
std::unique_ptr<platform::IcmpChannel> g_channel;  // made on first use, kept for the process
std::atomic<uint16_t> g_sequence{0};

}  // namespace

extern "C" SDK_EXPORT int32_t _GetDeviceNetworkStatus(BSTR address) {
    uint32_t ip = 0;
    if (!ParseIpv4(ToLegacy(FromBstr(address)), &ip)) return kNoReply;
    // Probes share one socket and one identifier: one at a time.
    std::lock_guard lock(g_channelLock);
    if (!g_channel) g_channel = platform::OpenIcmpChannel(static_cast<uint16_t>(::getpid()));
    if (!g_channel) return kNoReply;
    return ProbeEvents(*g_channel, ip, g_sequence++);
}
