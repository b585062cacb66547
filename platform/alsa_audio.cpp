// The sound card through ALSA. A thread per direction moves whole blocks between the device
// and two queues, so the owner never blocks on the card. Each thread sleeps until the card can
// have what it waits for (the rest of a captured block, the end of a playing block), so a call
// costs a few wake-ups per block rather than one every few milliseconds.
#include <alsa/asoundlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_device.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kLatencyUs = 400000;  // room for the two blocks queued ahead
constexpr size_t kCaptureBacklog = 4;
// A device that keeps no time (ALSA's "null" hands out frames at once) is held to about real
// time; a little faster, so that a real card whose clock runs fast is never held back.
constexpr auto kHeldBlockTime = std::chrono::microseconds(150000 * 99 / 100);
// The shortest sleep, so that a card whose position stands still is not polled in a spin.
constexpr auto kMinWait = std::chrono::milliseconds(2);
constexpr auto kRetryWait = std::chrono::milliseconds(5);
constexpr auto kNoWake = std::chrono::hours(1);

// How long the card takes for this many frames, rounded up, and never less than kMinWait.
Clock::duration CardWait(snd_pcm_sframes_t frames) {
    const auto t = std::chrono::microseconds((frames * 1000000 + kAudioRate - 1) / kAudioRate);
    return std::max<Clock::duration>(t, kMinWait);
}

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
        SetStop(false);
        playThread_ = std::thread([this] { PlayLoop(); });
        return true;
    }

    bool StartCapture() override {
        if (!capture_ || snd_pcm_start(capture_) < 0) return false;
        SetStop(false);
        captureThread_ = std::thread([this] { CaptureLoop(); });
        return true;
    }

    bool Play(const int16_t* block) override {
        if (!playback_) return false;
        {
            std::lock_guard lock(mutex_);
            playQueue_.emplace_back(block, block + kAudioBlockSamples);
        }
        playWake_.notify_one();
        return true;
    }

    void Close() override {
        SetStop(true);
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

    // Set under the lock, so that a thread about to sleep cannot miss it.
    void SetStop(bool stop) {
        {
            std::lock_guard lock(mutex_);
            stop_ = stop;
        }
        stopWake_.notify_all();
        playWake_.notify_all();
    }

    // Sleeps until t; false once the device is closing.
    bool CaptureSleep(Clock::time_point t) {
        std::unique_lock lock(mutex_);
        return !stopWake_.wait_until(lock, t, [this] { return stop_; });
    }

    void CaptureLoop() {
        std::vector<int16_t> block(kAudioBlockSamples);
        snd_pcm_uframes_t got = 0;
        const auto start = Clock::now();
        uint64_t blocks = 0;
        auto wake = start + kHeldBlockTime;
        while (CaptureSleep(wake)) {
            const snd_pcm_sframes_t n = snd_pcm_readi(capture_, block.data() + got * kAudioChannels,
                                                      kAudioBlockFrames - got);
            if (n < 0 && n != -EAGAIN) {
                snd_pcm_recover(capture_, static_cast<int>(n), 1);
                wake = Clock::now() + kRetryWait;
                continue;
            }
            if (n > 0) got += static_cast<snd_pcm_uframes_t>(n);
            if (got == static_cast<snd_pcm_uframes_t>(kAudioBlockFrames)) {
                got = 0;
                ++blocks;
                std::lock_guard lock(mutex_);
                if (captured_.size() == kCaptureBacklog) captured_.pop_front();
                captured_.push_back(block);
                Notify();
            }
            const snd_pcm_sframes_t avail =
                std::max<snd_pcm_sframes_t>(snd_pcm_avail_update(capture_), 0);
            // The rest of the block is due by the card's clock, and not before real time allows.
            const auto missing = static_cast<snd_pcm_sframes_t>(kAudioBlockFrames - got) - avail;
            wake = Clock::now();
            if (missing > 0) wake += CardWait(missing);
            wake = std::max(wake, start + kHeldBlockTime * static_cast<int64_t>(blocks + 1));
        }
    }

    // A block counts as played once the card's position has passed its last frame.
    void PlayLoop() {
        std::vector<int16_t> block;
        size_t sent = 0;
        uint64_t written = 0;
        std::deque<uint64_t> ends;
        auto wake = Clock::now() + kNoWake;
        std::unique_lock lock(mutex_);
        while (true) {
            playWake_.wait_until(lock, wake,
                                 [&] { return stop_ || (block.empty() && !playQueue_.empty()); });
            if (stop_) return;
            if (block.empty() && !playQueue_.empty()) {
                block = std::move(playQueue_.front());
                playQueue_.pop_front();
                sent = 0;
            }
            lock.unlock();
            snd_pcm_sframes_t room = 0;
            if (!block.empty()) {
                const snd_pcm_sframes_t n = snd_pcm_writei(
                    playback_, block.data() + sent * kAudioChannels, kAudioBlockFrames - sent);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                    written += static_cast<uint64_t>(n);
                } else if (n != -EAGAIN) {
                    snd_pcm_recover(playback_, static_cast<int>(n), 1);
                }
                if (sent == static_cast<size_t>(kAudioBlockFrames)) {
                    ends.push_back(written);
                    block.clear();
                } else {
                    room = std::max<snd_pcm_sframes_t>(snd_pcm_avail_update(playback_), 0);
                }
            }
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(playback_, &delay) < 0) delay = 0;
            const uint64_t position =
                written - static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0));
            int done = 0;
            while (!ends.empty() && ends.front() <= position) {
                ends.pop_front();
                ++done;
            }

            const auto now = Clock::now();
            wake = now + kNoWake;
            // The rest of a block waits for room on the card; the front block for its end.
            if (!block.empty()) {
                const auto rest = static_cast<snd_pcm_sframes_t>(kAudioBlockFrames - sent);
                wake = now + CardWait(rest - room);
            }
            if (!ends.empty())
                wake = std::min(
                    wake, now + CardWait(static_cast<snd_pcm_sframes_t>(ends.front() - position)));
            lock.lock();
            if (done) {
                played_ += done;
                Notify();
            }
        }
    }

    std::string name_;
    int fd_;
    snd_pcm_t* capture_ = nullptr;
    snd_pcm_t* playback_ = nullptr;
    std::thread captureThread_;
    std::thread playThread_;
    std::mutex mutex_;
    bool stop_ = false;
    std::condition_variable stopWake_;  // the capture thread's sleep
    std::condition_variable playWake_;  // the playback thread's sleep: a new block, or stop
    std::deque<std::vector<int16_t>> captured_;
    std::deque<std::vector<int16_t>> playQueue_;
    int played_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeAlsaAudioDevice(const std::string& name) {
    return std::make_unique<AlsaAudioDevice>(name);
}

}  // namespace platform
