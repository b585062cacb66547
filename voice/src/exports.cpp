// The library's nine exports.
#include "audio_factory.h"
#include "call_machine.h"
#include "qzvoip.h"
#include "worker.h"

#define VOIP_EXPORT __attribute__((visibility("default")))

using namespace voip;

extern "C" {

VOIP_EXPORT int32_t QzVoIP_init(const uint8_t* ring, int32_t ringLength, int32_t user,
                                QzVoIPCallback callback) {
    StartOptions options;
    // The pointer is kept only with a positive length, and a null pointer forces the length to 0:
    // null with 500 becomes null with 0.
    options.ring = ringLength > 0 ? ring : nullptr;
    options.ringLength = ring ? ringLength : 0;
    options.user = user;
    options.callback = callback;
    // The ALSA and fake sources both define this function, so the one linked in decides the sound
    // card.
    options.makeAudio = MakeLibraryAudioDevice;
    return ServiceInit(options);
}

VOIP_EXPORT int32_t QzVoIP_deinit(void) {
    return ServiceDeinit();
}

VOIP_EXPORT const char* QzVoIP_init_error(void) {
    return ServiceStatus();
}

VOIP_EXPORT int32_t QzVoIP_is_closed(void) {
    // Answering and closing count as none of closed, opened or ringing, so all three queries can
    // return 0 at once.
    return ServiceState() == CALL_IDLE ? 1 : 0;
}

VOIP_EXPORT int32_t QzVoIP_is_opened(void) {
    return ServiceState() == CALL_TALKING ? 1 : 0;
}

VOIP_EXPORT int32_t QzVoIP_is_ringing(void) {
    return ServiceState() == CALL_RINGING ? 1 : 0;
}

VOIP_EXPORT int32_t QzVoIP_get_client_info(uint32_t* address) {
    // An info word of 0x80000000 or more comes back negative with the same bits.
    return static_cast<int32_t>(ServiceClientInfo(address));
}

VOIP_EXPORT int32_t QzVoIP_get_photo(uint8_t* out, int32_t* width, int32_t* height) {
    return ServicePhoto(out, width, height);
}

VOIP_EXPORT int32_t QzVoIP_signal(int32_t value) {
    return ServiceSignal(value);
}

}  // extern "C"
