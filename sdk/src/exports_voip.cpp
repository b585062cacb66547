// Exports of the door phone: thin wrappers over the door-phone library.
#include <memory>
#include <mutex>

#include "codepage.h"
#include "export_helpers.h"
#include "qzvoip.h"
#include "ring_tone.h"
#include "trv9qpcdll.h"

using namespace sdk;
using namespace sdk::exports;

namespace {

// The tone the running door phone plays; it must outlive the service.
std::mutex g_ringLock;
std::unique_ptr<RingTone> g_ring;

}  // namespace

extern "C" {

SDK_EXPORT int32_t _VoIP_Init(BSTR wavPath, BSTR* error, int32_t, int32_t user,
                              SdkVoipCallback callback) {
    std::lock_guard lock(g_ringLock);
    auto tone = std::make_unique<RingTone>(LoadRingTone(FromBstr(wavPath)));
    const int32_t started =
        QzVoIP_init(tone->Pcm(), static_cast<int32_t>(tone->pcmLength), user, callback);
    // Only a service that started plays this tone; one already running keeps its own.
    if (started) {
        g_ring = std::move(tone);
    } else if (error) {
        const char* text = QzVoIP_init_error();
        *error = ToBstr(FromLegacy(text ? text : ""));
    }
    return started;
}

SDK_EXPORT int32_t _VoIP_DeInit(int32_t) {
    std::lock_guard lock(g_ringLock);
    QzVoIP_deinit();
    g_ring.reset();
    return 1;
}

SDK_EXPORT int32_t _VoIP_GetStatus(void) {
    if (QzVoIP_is_closed()) return 1;
    if (QzVoIP_is_opened()) return 3;
    if (QzVoIP_is_ringing()) return 2;
    return 0;
}

SDK_EXPORT void _VoIP_GetClientInfo(int32_t* info) {
    int32_t* out = Indirect(info);
    if (!out) return;
    uint32_t address = 0;
    out[0] = QzVoIP_get_client_info(&address);
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<int32_t>((address >> (24 - 8 * i)) & 0xFF);
}

SDK_EXPORT int32_t _VoIP_GetImageExt(void* buffer, int32_t* width, int32_t* height) {
    uint8_t* out = Bytes(Indirect(buffer));
    if (!out) return 0;
    return QzVoIP_get_photo(out, width, height) ? 1 : 0;
}

SDK_EXPORT int32_t _VoIP_SendCommand(int32_t a, int32_t b, int32_t) {
    const auto value = static_cast<int32_t>((static_cast<uint32_t>(a) & 0xFFFF) << 16 |
                                            (static_cast<uint32_t>(b) & 0xFFFF));
    QzVoIP_signal(value);
    return value;
}

}  // extern "C"
