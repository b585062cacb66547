// A door station for tests, on a loopback address: it rings, keeps alive, talks and hangs up
// with 16-byte signalling datagrams, sends its picture as JPEG chunks and raw PCMU RTP, and
// logs everything the PC sends back with its time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake {

struct StationSignal {
    uint32_t timeMs = 0;  // since the station started
    std::vector<uint8_t> bytes;
    uint8_t Code() const { return bytes.empty() ? 0 : bytes[0]; }
    uint32_t Word(size_t offset) const;
};

struct StationRtp {
    uint32_t timeMs = 0;
    uint32_t timestamp = 0;
    uint8_t payloadType = 0;
    std::vector<uint8_t> payload;
};

class FakeDoorStation {
  public:
    // Binds its signalling and RTP sockets to address (127.0.0.x) on free ports.
    explicit FakeDoorStation(const std::string& address);
    ~FakeDoorStation();
    FakeDoorStation(const FakeDoorStation&) = delete;
    FakeDoorStation& operator=(const FakeDoorStation&) = delete;

    // Where the PC listens.
    void Target(const std::string& pcAddress, uint16_t signalPort, uint16_t rtpPort);

    // A signalling datagram with the info word in bytes 8 to 11.
    void Send(uint8_t code, uint32_t info = 0);
    void SendRaw(const std::vector<uint8_t>& bytes);
    // The JPEG stream cut into its chunks for the size mode (1: 16 chunks, else 8), the
    // chunks sent in the order given (chunk numbers 1 to N; empty: N down to 1).
    void SendPicture(const std::vector<uint8_t>& jpeg, uint16_t mode, std::vector<int> order = {});
    // One raw picture datagram.
    void SendChunk(uint16_t mode, uint16_t chunk, const uint8_t* data1024);
    // One RTP packet of PCMU from the station's RTP socket; the timestamp steps by its size.
    void SendRtp(const std::vector<uint8_t>& payload);

    // A thread sends SIG_ALIVE every 500 ms, at most count times, until StopAlive.
    void StartAlive(int count);
    void StopAlive();
    // A thread sends one 1,200-byte block every 150 ms, at most count, until StopVoice.
    void StartVoice(std::vector<uint8_t> block, int count);
    void StopVoice();

    std::vector<StationSignal> Signals() const;
    std::vector<StationRtp> Rtp() const;
    size_t Count(uint8_t code) const;
    // Polls cond every 5 ms until it holds or the time is up.
    static bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit);

    const std::string& Address() const { return address_; }
    uint16_t RtpPort() const { return rtpPort_; }
    uint32_t NowMs() const;

  private:
    void ReceiveLoop();
    void StopThread(std::thread& t, std::atomic<bool>& stop);

    std::string address_;
    int signalFd_ = -1;
    int rtpFd_ = -1;
    uint16_t rtpPort_ = 0;
    std::string pcAddress_ = "127.0.0.1";
    uint16_t pcSignalPort_ = 5060;
    uint16_t pcRtpPort_ = 5004;
    uint16_t rtpSequence_ = 1;
    uint32_t rtpTimestamp_ = 0;
    std::chrono::steady_clock::time_point start_;

    mutable std::mutex mutex_;
    std::vector<StationSignal> signals_;
    std::vector<StationRtp> rtp_;

    std::atomic<bool> stop_{false};
    std::thread receiver_;
    std::atomic<bool> stopAlive_{false};
    std::thread alive_;
    std::atomic<bool> stopVoice_{false};
    std::thread voice_;
};

}  // namespace fake
