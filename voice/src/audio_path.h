// The voice path between the sound card and the 8 kHz mu-law blocks of RTP: capture, ring
// tone, playback and their feed timer. All of it runs on the worker thread, which takes the
// card's notifications beside its sockets.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/audio_device.h"
#include "resampler.h"

namespace voip {

constexpr int kVoiceBlock = 1200;  // 150 ms at 8 kHz: samples, mu-law bytes, timestamp step
constexpr uint32_t kFeedDelayMs = 37;

extern const char* const kStatusOk;
extern const char* const kStatusRecording;
extern const char* const kStatusPlayback;

struct AudioPath {
    AudioPath();

    platform::AudioDevice* device = nullptr;
    const uint8_t* ring = nullptr;
    int32_t ringLength = 0;
    int64_t ringOffset = -1;  // -1: the next ring block starts at the tone's beginning
    const char* status = kStatusOk;

    std::array<uint8_t, kVoiceBlock> sendBlock{};
    std::array<uint8_t, kVoiceBlock> receiveBlock{};
    bool captureReady = false;
    bool playbackReady = false;
    uint32_t sendTimestamp = 0;
    uint32_t receiveTimestamp = 0;
    std::deque<uint32_t> feedTimes;  // one-shot feeds armed by finished blocks

    Resampler down;  // capture, 44.1 to 8 kHz
    Resampler up;    // playback, 8 to 44.1 kHz
    std::vector<int16_t> frames;
    std::vector<int16_t> wide;
    std::array<int16_t, kVoiceBlock> narrow{};
};

// Opens both directions, queues two output blocks and starts recording; on failure closes what
// it opened and leaves the status text naming the device.
bool voip_audio_open(AudioPath& a, int state);
void voip_audio_close(AudioPath& a);

// One captured block of stereo frames to the send block.
void voip_capture_block(AudioPath& a, const int16_t* frames);
// Fills and writes the next output block: ring tone while ringing, else received voice or
// silence.
bool voip_waveout_feed(AudioPath& a, int state);
// The receive block, decoded and resampled, into a stereo output block.
void voip_playback_block(AudioPath& a, int16_t* out);

// Takes the card's notifications: captured blocks are processed, finished blocks arm a feed.
void AudioNotified(AudioPath& a, uint32_t now);
// Runs the feeds whose time has come.
void AudioFeedDue(AudioPath& a, int state, uint32_t now);
// Milliseconds until the next armed feed; -1 for none.
int32_t AudioNextFeedMs(const AudioPath& a, uint32_t now);

}  // namespace voip
