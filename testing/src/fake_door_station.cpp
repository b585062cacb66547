// The test door station.
#include "testing/fake_door_station.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/byte_order.h"

namespace fake {

namespace {

constexpr size_t kChunk = 1024;
constexpr auto kAliveEvery = std::chrono::milliseconds(500);
constexpr auto kVoiceEvery = std::chrono::milliseconds(150);

// Binds with port 0, so the system picks a free port, which getsockname then reads back for
// callers that need it. The caller owns the returned descriptor.
int BoundUdp(const std::string& address, uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &sin.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0)
        throw std::runtime_error("door station: cannot bind " + address);
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    if (port) *port = ntohs(sin.sin_port);
    return fd;
}

sockaddr_in To(const std::string& address, uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sin.sin_addr);
    return sin;
}

}  // namespace

// A datagram too short to hold the word reads as 0: the word at offset 8 needs at least 12 bytes.
uint32_t StationSignal::Word(size_t offset) const {
    if (bytes.size() < offset + 4) return 0;
    return platform::GetBe32(&bytes[offset]);
}

FakeDoorStation::FakeDoorStation(const std::string& address)
    : address_(address), start_(std::chrono::steady_clock::now()) {
    signalFd_ = BoundUdp(address, nullptr);
    rtpFd_ = BoundUdp(address, &rtpPort_);
    // Started last, since the loop uses both sockets and start_ from its first datagram on.
    receiver_ = std::thread([this] { ReceiveLoop(); });
}

FakeDoorStation::~FakeDoorStation() {
    // The threads are joined before the sockets are closed, so none of them can use a closed
    // descriptor.
    StopAlive();
    StopVoice();
    StopThread(receiver_, stop_);
    close(signalFd_);
    close(rtpFd_);
}

// Does nothing harmful when the thread was never started. The flag is lowered again after the join
// so that the next start can use it. It must not be called from the thread it joins.
void FakeDoorStation::StopThread(std::thread& t, std::atomic<bool>& stop) {
    stop = true;
    if (t.joinable()) t.join();
    stop = false;
}

// Counts from the construction of the station, so the times of signals and RTP packets can be
// compared with each other.
uint32_t FakeDoorStation::NowMs() const {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
}

// Must be called before anything is sent, as every send builds its destination from these fields.
void FakeDoorStation::Target(const std::string& pcAddress, uint16_t signalPort, uint16_t rtpPort) {
    pcAddress_ = pcAddress;
    pcSignalPort_ = signalPort;
    pcRtpPort_ = rtpPort;
}

void FakeDoorStation::SendRaw(const std::vector<uint8_t>& bytes) {
    const sockaddr_in to = To(pcAddress_, pcSignalPort_);
    sendto(signalFd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

void FakeDoorStation::Send(uint8_t code, uint32_t info) {
    std::vector<uint8_t> p(16, 0);
    p[0] = code;
    platform::PutBe32(&p[8], info);
    SendRaw(p);
}

void FakeDoorStation::SendChunk(uint16_t mode, uint16_t chunk, const uint8_t* data1024) {
    std::vector<uint8_t> p(16 + kChunk, 0);
    p[0] = 0xCC;
    // The mode fills the upper half of the word and the chunk number the lower: mode 1, chunk 16
    // gives 0x00010010.
    platform::PutBe32(&p[12], static_cast<uint32_t>(mode) << 16 | chunk);
    std::memcpy(&p[16], data1024, kChunk);
    SendRaw(p);
}

// Sends the picture in chunks, from the highest number down unless an order is given; a test can
// pass its own order to leave out, repeat or shuffle chunks.
void FakeDoorStation::SendPicture(const std::vector<uint8_t>& jpeg, uint16_t mode,
                                  std::vector<int> order) {
    const int n = mode == 1 ? 16 : 8;
    std::vector<uint8_t> stream(n * kChunk, 0);
    // The stream has a fixed size, 16384 bytes in mode 1 and 8192 otherwise: a shorter JPEG is
    // followed by zeros and a longer one loses its end.
    std::memcpy(stream.data(), jpeg.data(), std::min(jpeg.size(), stream.size()));
    if (order.empty())
        for (int k = n; k >= 1; --k) order.push_back(k);
    for (const int k : order) {
        // Chunk N carries the start of the stream, chunk 1 its end.
        const size_t at = static_cast<size_t>(n - std::clamp(k, 1, n)) * kChunk;
        SendChunk(mode, static_cast<uint16_t>(k), stream.data() + at);
    }
}

void FakeDoorStation::SendRtp(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(12 + payload.size(), 0);
    // RTP version 2 in the top two bits, with no padding, extension or contributing sources, so
    // the header is exactly 12 bytes.
    p[0] = 0x80;
    p[1] = 0;  // PCMU
    p[2] = static_cast<uint8_t>(rtpSequence_ >> 8);
    p[3] = static_cast<uint8_t>(rtpSequence_);
    platform::PutBe32(&p[4], rtpTimestamp_);
    platform::PutBe32(&p[8], 0x5157A710);
    std::memcpy(&p[12], payload.data(), payload.size());
    ++rtpSequence_;
    // PCMU has one byte per sample, so the timestamp advances by the payload's length, while the
    // sequence number advances by one per packet.
    rtpTimestamp_ += static_cast<uint32_t>(payload.size());
    const sockaddr_in to = To(pcAddress_, pcRtpPort_);
    sendto(rtpFd_, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void FakeDoorStation::StartAlive(int count) {
    // Ends a run still going, since assigning to a joinable std::thread would terminate the
    // program.
    StopAlive();
    alive_ = std::thread([this, count] {
        for (int i = 0; i < count && !stopAlive_; ++i) {
            Send(0xCA);
            const auto until = std::chrono::steady_clock::now() + kAliveEvery;
            // Sleeps in 5 ms steps so that StopAlive does not wait out the whole interval.
            while (!stopAlive_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

void FakeDoorStation::StopAlive() {
    StopThread(alive_, stopAlive_);
}

void FakeDoorStation::StartVoice(std::vector<uint8_t> block, int count) {
    StopVoice();
    voice_ = std::thread([this, block = std::move(block), count] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < count && !stopVoice_; ++i) {
            SendRtp(block);
            // The deadline advances from the previous one, not from the end of the send, so small
            // delays do not add up. At 8000 samples a second, 150 ms of PCMU is a 1200-byte block.
            next += kVoiceEvery;
            while (!stopVoice_ && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

void FakeDoorStation::StopVoice() {
    StopThread(voice_, stopVoice_);
}

void FakeDoorStation::ReceiveLoop() {
    std::vector<uint8_t> buffer(4096);
    while (!stop_) {
        pollfd fds[2] = {{signalFd_, POLLIN, 0}, {rtpFd_, POLLIN, 0}};
        // The 20 ms limit lets the loop notice stop_ when nothing arrives.
        if (poll(fds, 2, 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = recv(signalFd_, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                signals_.push_back({NowMs(), {buffer.begin(), buffer.begin() + n}});
            }
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = recv(rtpFd_, buffer.data(), buffer.size(), 0);
            // Anything shorter than an RTP header or not of version 2 is dropped without a trace.
            if (n >= 12 && (buffer[0] >> 6) == 2) {
                StationRtp r;
                r.timeMs = NowMs();
                // The mask removes the marker bit, which shares this byte with the payload type.
                r.payloadType = buffer[1] & 0x7F;
                r.timestamp = platform::GetBe32(&buffer[4]);
                r.payload.assign(buffer.begin() + 12, buffer.begin() + n);
                std::lock_guard lock(mutex_);
                rtp_.push_back(std::move(r));
            }
        }
    }
}

std::vector<StationSignal> FakeDoorStation::Signals() const {
    std::lock_guard lock(mutex_);
    return signals_;
}

std::vector<StationRtp> FakeDoorStation::Rtp() const {
    std::lock_guard lock(mutex_);
    return rtp_;
}

size_t FakeDoorStation::Count(uint8_t code) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& s : signals_) n += s.Code() == code ? 1 : 0;
    return n;
}

// Polls the condition every 5 ms with no lock held, so it may call Count, Signals or Rtp.
bool FakeDoorStation::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        // Asked once more at the deadline, in case it came true after the last check.
        if (std::chrono::steady_clock::now() >= until) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace fake
