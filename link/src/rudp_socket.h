// The reliable-UDP transport of the relay client: one UDP socket, one engine stream, the hole
// punching towards the relay server, and blocking byte reads and writes with time-outs. One
// thread drives it while no reader or writer is inside; a reader or writer sends and takes the
// datagrams itself. Every one of them sleeps in poll() or on a condition until a datagram, the
// next timer, queued bytes or a stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "rudp_stream.h"

namespace qz {

class RudpSocket {
  public:
    RudpSocket();
    ~RudpSocket();
    RudpSocket(const RudpSocket&) = delete;
    RudpSocket& operator=(const RudpSocket&) = delete;

    // Opens the connection to the terminal (host order); 1 when established within the time.
    int Connect(uint32_t address, uint16_t port, int timeoutMs);
    // Closes the connection, waiting up to waitMs for an orderly close; 0 closes at once.
    void Close(int waitMs);
    uint32_t Receive(void* buffer, uint32_t wanted, int timeoutMs);
    uint32_t Send(const void* bytes, uint32_t length, int timeoutMs);

    void BeginHolePunch(uint32_t serverAddress, uint16_t serverPort, uint32_t registration,
                        uint32_t pairing);
    void StopHolePunch();
    uint32_t HolePunchRemaining();

    // Ends a Connect that waits, now and for good: the relay client is stopping.
    void Interrupt();
    bool Established();
    // The local UDP port once the socket has been aimed; 0 before.
    uint16_t LocalPort();
    // Test hook: the initial sequence number of the next connection.
    void SetFixedIsn(std::optional<uint32_t> isn);

  private:
    void Worker();
    void Aim(uint32_t address, uint16_t port);
    // Runs the engine's due work and sends what it asks to; under the lock.
    void Pump(uint32_t now);
    void SendOut();
    void Wake();
    // Up to n received bytes for a reader: those read ahead first, then the stream's.
    size_t ReadStream(uint8_t* buffer, size_t n, uint32_t now);
    // Gives the number of datagrams read.
    int TakeDatagrams(uint32_t now);
    int64_t NextWakeMs(uint32_t now) const;
    // The worker's poll() time-out while a reader or writer is inside.
    int HandedOverWaitMs(int64_t wait);
    // Waits in poll() for a datagram or the next timer and takes the datagrams; the caller runs
    // the timers. False once the deadline has passed.
    bool WaitIo(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);

    // Counts the reader and writer inside, under the lock. The worker is not told on entry: the
    // caller takes the datagrams from then on, and the worker leaves the socket alone once it
    // sees the count.
    class CallerScope {
      public:
        explicit CallerScope(RudpSocket& socket);
        ~CallerScope();
        CallerScope(const CallerScope&) = delete;
        CallerScope& operator=(const CallerScope&) = delete;

      private:
        RudpSocket& socket_;
    };

    // How the worker sleeps: Socket waits on the UDP socket too; Brief leaves it to a caller for
    // a few milliseconds; Parked leaves it to a caller until the last one leaves and wakes it.
    enum class Sleep { Awake, Socket, Brief, Parked };

    std::mutex mutex_;
    int callers_ = 0;
    Sleep sleep_ = Sleep::Awake;
    std::condition_variable changed_;
    int fd_ = -1;
    int wakeFd_ = -1;
    RudpStream stream_;
    RudpOut out_;
    // Staged bytes a reader took out of the stream but has not asked for yet.
    uint8_t readAhead_[kRudpStaging];
    size_t aheadAt_ = 0;
    size_t ahead_ = 0;
    RudpEndpoint aim_;
    RudpEndpoint localNode_;
    uint32_t punchRegistration_ = 0;
    uint32_t punchPairing_ = 0;
    uint32_t punchLeft_ = 0;
    uint32_t lastPunch_ = 0;
    bool run_ = true;
    bool interrupted_ = false;
    std::thread worker_;
};

}  // namespace qz
