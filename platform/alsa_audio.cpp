// The sound card through ALSA. A thread per direction moves whole blocks between the device
// and two queues, so the owner never blocks on the card.
#include <alsa/asoundlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_device.h"

namespace platform {

namespace {

constexpr unsigned kLatencyUs = 400000;  // room for the two blocks queued ahead
constexpr int kWaitMs = 20;              // how often the threads look at the stop flag
constexpr size_t kCaptureBacklog = 4;
constexpr auto kBlockTime = std::chrono::milliseconds(150);
constexpr auto kIdleWait = std::chrono::milliseconds(5);

class AlsaAudioDevice : public AudioDevice {
  public:
    explicit AlsaAudioDevice(std::string name)
        : name_(std::move(name)), fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~AlsaAudioDevice() override {
        Close();
        if (fd_ >= 0) close(fd_);
    }

    bool OpenCapture() override { return Open(&capture_, SND_PCM_STREAM_CAPTURE); }

    bool OpenPlayback() override {
        if (!Open(&playback_, SND_PCM_STREAM_PLAYBACK)) return false;
        stop_ = false;
        playThread_ = std::thread([this] { PlayLoop(); });
        return true;
    }

    bool StartCapture() override {
        if (!capture_ || snd_pcm_start(capture_) < 0) return false;
        stop_ = false;
        captureThread_ = std::thread([this] { CaptureLoop(); });
        return true;
    }

    bool Play(const int16_t* block) override {
        if (!playback_) return false;
        std::lock_guard lock(mutex_);
        playQueue_.emplace_back(block, block + kAudioBlockSamples);
        return true;
    }

    void Close() override {
        stop_ = true;
        if (captureThread_.joinable()) captureThread_.join();
        if (playThread_.joinable()) playThread_.join();
        for (snd_pcm_t** pcm : {&capture_, &playback_}) {
            if (*pcm) {
                snd_pcm_drop(*pcm);
                snd_pcm_close(*pcm);
                *pcm = nullptr;
            }
        }
        std::lock_guard lock(mutex_);
        captured_.clear();
        playQueue_.clear();
        played_ = 0;
        Drain();
    }

    int NotifyFd() const override { return fd_; }

    bool TakeCaptured(int16_t* block) override {
        std::lock_guard lock(mutex_);
        if (captured_.empty()) return false;
        std::memcpy(block, captured_.front().data(), kAudioBlockBytes);
        captured_.pop_front();
        if (captured_.empty() && played_ == 0) Drain();
        return true;
    }

    int TakePlayed() override {
        std::lock_guard lock(mutex_);
        const int n = played_;
        played_ = 0;
        if (captured_.empty()) Drain();
        return n;
    }

  private:
    bool Open(snd_pcm_t** pcm, snd_pcm_stream_t stream) {
        if (*pcm) return true;
        if (snd_pcm_open(pcm, name_.c_str(), stream, SND_PCM_NONBLOCK) < 0) {
            *pcm = nullptr;
            return false;
        }
        if (snd_pcm_set_params(*pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                               kAudioChannels, kAudioRate, 1, kLatencyUs) < 0 ||
            (stream == SND_PCM_STREAM_PLAYBACK && !StartOnFirstWrite(*pcm))) {
            snd_pcm_close(*pcm);
            *pcm = nullptr;
            return false;
        }
        return true;
    }

    // The output keeps two blocks queued and writes the next only when one has finished, so it
    // never fills the buffer; a card that waited for a full buffer before playing (ALSA's own
    // start) would never finish a block.
    static bool StartOnFirstWrite(snd_pcm_t* pcm) {
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        return snd_pcm_sw_params_current(pcm, sw) >= 0 &&
               snd_pcm_sw_params_set_start_threshold(pcm, sw, 1) >= 0 &&
               snd_pcm_sw_params(pcm, sw) >= 0;
    }

    void Notify() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
    void Drain() {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
    }

    // A device that does not keep time (ALSA's "null") is held to real time here, so that it
    // cannot spin.
    void CaptureLoop() {
        std::vector<int16_t> block(kAudioBlockSamples);
        snd_pcm_uframes_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        uint64_t blocks = 0;
        while (!stop_) {
            const auto due = start + kBlockTime * blocks;
            if (std::chrono::steady_clock::now() < due) {
                std::this_thread::sleep_for(kIdleWait);
                continue;
            }
            if (snd_pcm_wait(capture_, kWaitMs) < 0) snd_pcm_recover(capture_, -EPIPE, 1);
            const snd_pcm_sframes_t n = snd_pcm_readi(capture_, block.data() + got * kAudioChannels,
                                                      kAudioBlockFrames - got);
            if (n == -EAGAIN) continue;
            if (n < 0) {
                snd_pcm_recover(capture_, static_cast<int>(n), 1);
                continue;
            }
            got += static_cast<snd_pcm_uframes_t>(n);
            if (got < static_cast<snd_pcm_uframes_t>(kAudioBlockFrames)) continue;
            got = 0;
            ++blocks;
            std::lock_guard lock(mutex_);
            if (captured_.size() == kCaptureBacklog) captured_.pop_front();
            captured_.push_back(block);
            Notify();
        }
    }

    // A block counts as played once the card's position has passed its last frame.
    void PlayLoop() {
        std::vector<int16_t> block;
        size_t sent = 0;
        uint64_t written = 0;
        std::deque<uint64_t> ends;
        while (!stop_) {
            if (block.empty() || sent == static_cast<size_t>(kAudioBlockFrames)) {
                std::lock_guard lock(mutex_);
                block.clear();
                if (!playQueue_.empty()) {
                    block = std::move(playQueue_.front());
                    playQueue_.pop_front();
                    sent = 0;
                }
            }
            if (!block.empty() && sent < static_cast<size_t>(kAudioBlockFrames)) {
                const snd_pcm_sframes_t n = snd_pcm_writei(
                    playback_, block.data() + sent * kAudioChannels, kAudioBlockFrames - sent);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                    written += static_cast<uint64_t>(n);
                    if (sent == static_cast<size_t>(kAudioBlockFrames)) ends.push_back(written);
                } else if (n != -EAGAIN) {
                    snd_pcm_recover(playback_, static_cast<int>(n), 1);
                }
            }
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(playback_, &delay) < 0) delay = 0;
            const uint64_t position = written - static_cast<uint64_t>(delay > 0 ? delay : 0);
            int done = 0;
            while (!ends.empty() && ends.front() <= position) {
                ends.pop_front();
                ++done;
            }
            if (done) {
                std::lock_guard lock(mutex_);
                played_ += done;
                Notify();
            }
            if (block.empty() || ends.size() > 1)
                std::this_thread::sleep_for(kIdleWait);
            else
                snd_pcm_wait(playback_, 5);
        }
    }

    std::string name_;
    int fd_;
    snd_pcm_t* capture_ = nullptr;
    snd_pcm_t* playback_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread captureThread_;
    std::thread playThread_;
    std::mutex mutex_;
    std::deque<std::vector<int16_t>> captured_;
    std::deque<std::vector<int16_t>> playQueue_;
    int played_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeAlsaAudioDevice(const std::string& name) {
    return std::make_unique<AlsaAudioDevice>(name);
}

}  // namespace platform
