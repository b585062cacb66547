// The sound card as the door phone uses it: 44,100 Hz, 2 channels, 16-bit samples, recorded
// and played in 150 ms blocks. Completions arrive as notifications that the owner takes from
// one descriptor, so a single thread can wait for them beside its sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
constexpr int kAudioBlockFrames = 6615;
constexpr int kAudioBlockSamples = kAudioBlockFrames * kAudioChannels;
constexpr size_t kAudioBlockBytes = kAudioBlockSamples * sizeof(int16_t);

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    virtual bool OpenCapture() = 0;
    virtual bool OpenPlayback() = 0;
    // Recording starts; blocks are captured from then on.
    virtual bool StartCapture() = 0;
    // Queues one block (kAudioBlockSamples interleaved samples) behind those already queued;
    // false drops it.
    virtual bool Play(const int16_t* block) = 0;
    // Stops and closes whatever is open; pending notifications are dropped.
    virtual void Close() = 0;

    // Readable while a captured block or a played notification waits; -1 when not open.
    virtual int NotifyFd() const = 0;
    // The oldest captured block into block; false when none waits.
    virtual bool TakeCaptured(int16_t* block) = 0;
    // Blocks that finished playing since the last call.
    virtual int TakePlayed() = 0;
};

// The ALSA device by name ("default", "null", "hw:0"...); nothing is opened yet.
std::unique_ptr<AudioDevice> MakeAlsaAudioDevice(const std::string& name);

}  // namespace platform
