// The test sound card.
#include "platform/fake_audio.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {

namespace {
constexpr uint32_t kBlockMs = 150;
constexpr size_t kCaptureBacklog = 8;

// The signed difference survives the wrap of the 32-bit clock: now 5 and t 0xFFFFFFFB differ by
// 10, so t is reached. The two must lie less than 2^31 ms apart.
bool Reached(uint32_t now, uint32_t t) {
    return static_cast<int32_t>(now - t) >= 0;
}
}  // namespace

FakeAudioDevice::FakeAudioDevice(FakeAudioOptions options) : options_(std::move(options)) {
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without its own thread the card stands still between calls of Advance: no block is captured
    // or finished until then.
    if (options_.ownThread) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                Advance();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
}

FakeAudioDevice::~FakeAudioDevice() {
    stop_ = true;
    // Joined before the descriptor is closed, because Advance writes to it.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

// The counter adds up, and a single read takes all of it, so the descriptor stays readable until
// one of the Take methods or Close drains it.
void FakeAudioDevice::Notify() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

bool FakeAudioDevice::OpenCapture() {
    std::lock_guard lock(mutex_);
    if (options_.failCapture) return false;
    captureOpen_ = true;
    return true;
}

bool FakeAudioDevice::OpenPlayback() {
    std::lock_guard lock(mutex_);
    if (options_.failPlayback) return false;
    playbackOpen_ = true;
    return true;
}

bool FakeAudioDevice::StartCapture() {
    std::lock_guard lock(mutex_);
    if (!captureOpen_ || options_.failStart) return false;
    recording_ = true;
    recordStart_ = options_.clock();
    // Blocks are counted anew from this start, while signalPos_ stays, so a restarted recording
    // goes on within the signal.
    recorded_ = 0;
    return true;
}

bool FakeAudioDevice::Play(const int16_t* block) {
    std::lock_guard lock(mutex_);
    if (!playbackOpen_) return false;
    const uint32_t now = options_.clock();
    // Blocks play back to back: one given at 1000 ends at 1150, so one given at 1040 starts at
    // 1150, and one given at 1400 starts at once.
    const uint32_t start = queued_.empty() || Reached(now, playEnd_) ? now : playEnd_;
    played_.push_back({start, std::vector<int16_t>(block, block + kAudioBlockSamples)});
    // An index into played_, which keeps every block even after Close, so that Played can still
    // return it.
    queued_.push_back(played_.size() - 1);
    playEnd_ = start + kBlockMs;
    return true;
}

void FakeAudioDevice::Close() {
    std::lock_guard lock(mutex_);
    captureOpen_ = playbackOpen_ = recording_ = false;
    captured_.clear();
    queued_.clear();
    finished_ = 0;
    uint64_t count;
    [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
}

bool FakeAudioDevice::TakeCaptured(int16_t* block) {
    std::lock_guard lock(mutex_);
    if (captured_.empty()) return false;
    std::memcpy(block, captured_.front().data(), kAudioBlockBytes);
    captured_.pop_front();
    // Captured and finished blocks share one descriptor. It is drained only when neither kind is
    // pending, or the reader would not be woken for the other.
    if (captured_.empty() && finished_ == 0) {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
    }
    return true;
}

int FakeAudioDevice::TakePlayed() {
    std::lock_guard lock(mutex_);
    const int n = finished_;
    finished_ = 0;
    if (captured_.empty()) {
        uint64_t count;
        [[maybe_unused]] const ssize_t r = read(fd_, &count, sizeof count);
    }
    return n;
}

void FakeAudioDevice::Advance() {
    std::lock_guard lock(mutex_);
    const uint32_t now = options_.clock();
    if (recording_) {
        // Whole blocks due since the start, so a late call catches up: 460 ms after it, due is 3,
        // and with recorded_ at 1 two blocks are made.
        const uint64_t due = static_cast<uint32_t>(now - recordStart_) / kBlockMs;
        for (; recorded_ < due; ++recorded_) {
            std::vector<int16_t> block(kAudioBlockSamples, 0);
            if (!options_.signal.empty()) {
                for (auto& s : block) {
                    s = options_.signal[signalPos_];
                    signalPos_ = (signalPos_ + 1) % options_.signal.size();
                }
            }
            // A card that nobody reads overwrites its oldest block.
            if (captured_.size() == kCaptureBacklog) captured_.pop_front();
            captured_.push_back(std::move(block));
            Notify();
        }
    }
    // Blocks end in the order they were queued, so the loop can stop at the first one still
    // playing.
    while (!queued_.empty() && Reached(now, played_[queued_.front()].startMs + kBlockMs)) {
        queued_.pop_front();
        ++finished_;
        Notify();
    }
}

std::vector<PlayedBlock> FakeAudioDevice::Played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

bool FakeAudioDevice::CaptureOpen() const {
    std::lock_guard lock(mutex_);
    return captureOpen_;
}

bool FakeAudioDevice::PlaybackOpen() const {
    std::lock_guard lock(mutex_);
    return playbackOpen_;
}

}  // namespace platform
