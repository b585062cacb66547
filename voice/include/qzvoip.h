/* Door-phone library (libQZVoIP.so): the PC as the indoor station of an IP door phone. One call
 * at a time; a station's ring is answered, rejected or hung up through QzVoIP_signal, voice runs
 * both ways and the caller's picture is fetched with QzVoIP_get_photo. */
#ifndef QZVOIP_H
#define QZVOIP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A second station rang during a call: (user value, 1, its info word). Runs on the worker. */
typedef int32_t (*QzVoIPCallback)(int32_t user, int32_t one, uint32_t info);

/* ring: 44,100 Hz 16-bit stereo PCM, valid until QzVoIP_deinit; null or 0 rings silently.
 * 1 when the service runs; 0 when it could not start (QzVoIP_init_error says why) or already
 * runs. */
int32_t QzVoIP_init(const uint8_t* ring, int32_t ringLength, int32_t user, QzVoIPCallback callback);
/* Stops the service: non-zero once it ended, 0 when none ran. */
int32_t QzVoIP_deinit(void);
/* "OK", "Error Opening Recording Device" or "Error Opening Playback Device". */
const char* QzVoIP_init_error(void);
int32_t QzVoIP_is_closed(void);
int32_t QzVoIP_is_opened(void);
int32_t QzVoIP_is_ringing(void);
/* The calling station's IPv4 address in host order into *address (when not null); returns its
 * info word. Both 0 without a call. */
int32_t QzVoIP_get_client_info(uint32_t* address);
/* A new picture: width x height pixels of blue, green, red into out (at least 230,400 bytes),
 * 1; else 0 and nothing written. */
int32_t QzVoIP_get_photo(uint8_t* out, int32_t* width, int32_t* height);
/* Ringing: 0 answers, 1 rejects. Talking: 0 hangs up, a positive value goes to the station.
 * Returns value. */
int32_t QzVoIP_signal(int32_t value);

#ifdef __cplusplus
}
#endif

#endif
