// The voice path.
#include "audio_path.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "call_machine.h"
#include "g711.h"

namespace voip {

const char* const kStatusOk = "OK";
const char* const kStatusRecording = "Error Opening Recording Device";
const char* const kStatusPlayback = "Error Opening Playback Device";

namespace {
constexpr int64_t kBlockBytes = static_cast<int64_t>(platform::kAudioBlockBytes);
constexpr auto kStartDelay = std::chrono::milliseconds(75);

// A feed is due once its time is more than past: the tick that armed it may have been most of
// a millisecond gone, and the feed's delay is kept whole.
bool FeedDue(uint32_t feed, uint32_t now) {
    return static_cast<int32_t>(now - feed) > 0;
}
}  // namespace

AudioPath::AudioPath()
    : down(8000, 44100, platform::kAudioBlockFrames, kVoiceBlock),
      up(44100, 8000, kVoiceBlock, platform::kAudioBlockFrames),
      frames(platform::kAudioBlockSamples),
      wide(platform::kAudioBlockFrames) {}

bool voip_audio_open(AudioPath& a, int state) {
    a.captureReady = a.playbackReady = false;
    a.feedTimes.clear();
    a.status = kStatusOk;
    const auto fail = [&](const char* status) {
        a.status = status;
        a.device->Close();
        return false;
    };
    if (!a.device->OpenCapture()) return fail(kStatusRecording);
    if (!a.device->OpenPlayback()) return fail(kStatusPlayback);
    for (int i = 0; i < 2; ++i)
        if (!voip_waveout_feed(a, state)) return fail(kStatusPlayback);
    // The output runs ahead of the input by half a block.
    std::this_thread::sleep_for(kStartDelay);
    if (!a.device->StartCapture()) return fail(kStatusRecording);
    return true;
}

void voip_audio_close(AudioPath& a) {
    a.feedTimes.clear();
    a.device->Close();
}

void voip_capture_block(AudioPath& a, const int16_t* frames) {
    for (int i = 0; i < platform::kAudioBlockFrames; ++i)
        a.wide[i] = static_cast<int16_t>((frames[2 * i] + frames[2 * i + 1]) / 2);
    voip_resample(a.down, a.narrow.data(), a.wide.data());
    voip_ulaw_encode(a.narrow.data(), a.sendBlock.data(), kVoiceBlock);
    a.captureReady = true;
}

void voip_playback_block(AudioPath& a, int16_t* out) {
    UlawDecode(a.receiveBlock.data(), a.narrow.data(), kVoiceBlock);
    voip_resample(a.up, a.wide.data(), a.narrow.data());
    for (int i = 0; i < platform::kAudioBlockFrames; ++i) out[2 * i] = out[2 * i + 1] = a.wide[i];
}

bool voip_waveout_feed(AudioPath& a, int state) {
    int16_t* out = a.frames.data();
    if (state == CALL_RINGING && a.ring && a.ringLength > 0) {
        if (a.ringOffset < 0) a.ringOffset = 0;
        // A tone shorter than a block plays once per block, the rest is silence.
        const int64_t n = std::clamp<int64_t>(a.ringLength - a.ringOffset, 0, kBlockBytes);
        auto* bytes = reinterpret_cast<uint8_t*>(out);
        std::memcpy(bytes, a.ring + a.ringOffset, static_cast<size_t>(n));
        std::memset(bytes + n, 0, static_cast<size_t>(kBlockBytes - n));
        a.ringOffset += kBlockBytes;
        if (a.ringOffset >= a.ringLength - kBlockBytes) a.ringOffset = -1;
    } else {
        a.ringOffset = -1;
        if (a.playbackReady) {
            a.playbackReady = false;
            voip_playback_block(a, out);
        } else {
            std::fill(a.frames.begin(), a.frames.end(), 0);
        }
    }
    return a.device->Play(out);
}

void AudioNotified(AudioPath& a, uint32_t now) {
    while (a.device->TakeCaptured(a.frames.data())) voip_capture_block(a, a.frames.data());
    for (int n = a.device->TakePlayed(); n > 0; --n) {
        a.receiveTimestamp += kVoiceBlock;
        a.feedTimes.push_back(now + kFeedDelayMs);
    }
}

void AudioFeedDue(AudioPath& a, int state, uint32_t now) {
    while (!a.feedTimes.empty() && FeedDue(a.feedTimes.front(), now)) {
        a.feedTimes.pop_front();
        // A block that cannot be written is dropped; the next completion goes on.
        voip_waveout_feed(a, state);
    }
}

int32_t AudioNextFeedMs(const AudioPath& a, uint32_t now) {
    if (a.feedTimes.empty()) return -1;
    return std::max<int32_t>(0, static_cast<int32_t>(a.feedTimes.front() - now) + 1);
}

}  // namespace voip
