// The test build's sound card: the fake on the monotonic tick, recording a 1 kHz tone.
// QZ_VOIP_FAKE_AUDIO_FAIL ("capture", "playback" or "start") makes that step fail.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_factory.h"
#include "platform/fake_audio.h"
#include "worker.h"

namespace voip {

std::unique_ptr<platform::AudioDevice> MakeLibraryAudioDevice() {
    platform::FakeAudioOptions o;
    o.clock = MonotonicTickMs;
    constexpr int kPeriod = 44;  // about 1 kHz at 44.1 kHz
    for (int i = 0; i < kPeriod; ++i) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * i / kPeriod));
        o.signal.push_back(v);
        o.signal.push_back(v);
    }
    const char* fail = std::getenv("QZ_VOIP_FAKE_AUDIO_FAIL");
    const auto is = [&](const char* what) { return fail && std::strcmp(fail, what) == 0; };
    o.failCapture = is("capture");
    o.failPlayback = is("playback");
    o.failStart = is("start");
    return std::make_unique<platform::FakeAudioDevice>(std::move(o));
}

}  // namespace voip
