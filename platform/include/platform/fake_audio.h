// A sound card for tests on an injected millisecond clock: it records a test signal, one block
// every 150 ms from the start, and logs every block played with the time it started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_device.h"

namespace platform {

struct PlayedBlock {
    uint32_t startMs = 0;
    std::vector<int16_t> samples;
};

struct FakeAudioOptions {
    std::function<uint32_t()> clock;
    // Interleaved stereo, looped; empty records silence.
    std::vector<int16_t> signal;
    bool failCapture = false;
    bool failPlayback = false;
    bool failStart = false;
    // A thread runs Advance every few milliseconds; off, the test calls Advance itself.
    bool ownThread = true;
};

class FakeAudioDevice : public AudioDevice {
  public:
    explicit FakeAudioDevice(FakeAudioOptions options);
    ~FakeAudioDevice() override;

    bool OpenCapture() override;
    bool OpenPlayback() override;
    bool StartCapture() override;
    bool Play(const int16_t* block) override;
    void Close() override;
    int NotifyFd() const override { return fd_; }
    bool TakeCaptured(int16_t* block) override;
    int TakePlayed() override;

    // Brings the card up to the clock's time: blocks recorded and blocks finished.
    void Advance();
    std::vector<PlayedBlock> Played() const;
    bool CaptureOpen() const;
    bool PlaybackOpen() const;

  private:
    void Notify();

    FakeAudioOptions options_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    bool captureOpen_ = false;
    bool playbackOpen_ = false;
    bool recording_ = false;
    uint32_t recordStart_ = 0;
    uint64_t recorded_ = 0;
    size_t signalPos_ = 0;
    std::deque<std::vector<int16_t>> captured_;
    std::deque<size_t> queued_;  // indexes into played_ not yet finished
    uint32_t playEnd_ = 0;       // when the last queued block ends
    int finished_ = 0;
    std::vector<PlayedBlock> played_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform
