// The door-phone service: one worker thread that owns the signalling sockets, the RTP session
// and the sound card, and the host's view of it. The worker waits in poll() on its sockets, the
// card's notifications and the stop request, never longer than the next timer or 10 ms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio_device.h"

namespace voip {

using VoipCallback = int32_t (*)(int32_t user, int32_t one, uint32_t info);

struct StartOptions {
    const uint8_t* ring = nullptr;
    int32_t ringLength = 0;
    int32_t user = 0;
    VoipCallback callback = nullptr;
    std::function<std::unique_ptr<platform::AudioDevice>()> makeAudio;
    // The millisecond tick; the system's monotonic clock when empty.
    std::function<uint32_t()> clock;
};

// 1 once the worker runs its loop; 0 when it ended on its own (the status text tells why) or
// when a worker already runs.
int ServiceInit(const StartOptions& options);
// Stops and joins the worker: non-zero once it ended, 0 when there was none.
int ServiceDeinit();
const char* ServiceStatus();
int ServiceState();
// The peer's IPv4 address in host order and its info word, both 0 without a peer.
uint32_t ServiceClientInfo(uint32_t* address);
int ServicePhoto(uint8_t* out, int32_t* width, int32_t* height);
int32_t ServiceSignal(int32_t value);

uint32_t MonotonicTickMs();

}  // namespace voip
