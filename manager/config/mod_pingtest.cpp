#include "config/mod_pingtest.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "config/window_thread.h"

namespace Mod_PingTest {

namespace {

platform::IcmpEchoer*& Installed() {
    static platform::IcmpEchoer* echoer = nullptr;
    return echoer;
}

// The thread the window's echoes wait on. It outlives each echo, so that its ICMP socket (and,
// for a raw one, its filter program) is opened once rather than for every ping: Enroll User
// pings at every acquisition.
class EchoThread {
  public:
    ~EchoThread() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    // Hands `job` over when the thread is free; false while it runs another echo (a ping the
    // window's events started during one).
    bool TryRun(std::function<void()> job) {
        bool free = false;
        if (!busy_.compare_exchange_strong(free, true, std::memory_order_acq_rel)) return false;
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        wake_.notify_one();
        return true;
    }
    // Called by the job before it tells the window it is done, so that the window's next ping
    // finds the thread free.
    void Free() { busy_.store(false, std::memory_order_release); }

  private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || job_; });
                if (stop_) return;
                job = std::move(job_);
                job_ = nullptr;
            }
            job();
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

// How long the window's thread waits for an echo before it runs its events: a terminal on the
// LAN answers well within it, and an event pass for every ping of a run costs more than the
// echo.
constexpr auto kQuietWait = std::chrono::milliseconds(2);

std::mutex& AnswerMutex() {
    static std::mutex mutex;
    return mutex;
}
std::condition_variable& AnswerWake() {
    static std::condition_variable wake;
    return wake;
}

EchoThread& WindowEchoThread() {
    // Made first, so that they are still there while the thread is joined at exit.
    AnswerMutex();
    AnswerWake();
    static EchoThread thread;
    return thread;
}

// The echo's last touch of the waiting ping: its `done` may be gone once the lock is left, and
// the window's thread takes the lock before it goes on, so that it is not woken once gone.
void Answered(std::atomic<bool>& done) {
    {
        std::lock_guard lock(AnswerMutex());
        done.store(true, std::memory_order_release);
        WakeWindowThread();
    }
    AnswerWake().notify_all();
}

}  // namespace

platform::IcmpEchoer* SetIcmpEchoer(platform::IcmpEchoer* echoer) {
    platform::IcmpEchoer* old = Installed();
    Installed() = echoer;
    return old;
}

int32_t fnc_PingOnce(const QString& address, const QString& payload) {
    in_addr addr{};
    const QByteArray text = address.toLatin1();
    // Four decimal parts 0 to 255 and nothing else; the all-ones address is refused, since it
    // is the broadcast address and no single controller.
    if (address.size() > 15 || ::inet_pton(AF_INET, text.constData(), &addr) != 1 ||
        addr.s_addr == INADDR_NONE) {
        return platform::kEchoNoService;
    }
    static platform::SocketIcmpEchoer sockets;
    platform::IcmpEchoer* echoer = Installed() ? Installed() : &sockets;
    const QByteArray data = payload.toLatin1();
    const uint32_t host = ntohl(addr.s_addr);
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    if (!CanRunWindowEvents()) return echoer->Echo(host, bytes, kPingTimeoutMs);
    // On the window's thread the echo waits on a thread of its own and the window's events run
    // meanwhile: an address that never answers holds the window, and the records the polling
    // visits hand it, for no part of its time-out.
    std::atomic<bool> done{false};
    int32_t status = platform::kEchoGeneralFailure;
    EchoThread& shared = WindowEchoThread();
    const bool handed = shared.TryRun([&] {
        status = echoer->Echo(host, bytes, kPingTimeoutMs);
        shared.Free();
        Answered(done);
    });
    std::thread own;
    if (!handed) {
        own = std::thread([&] {
            status = echoer->Echo(host, bytes, kPingTimeoutMs);
            Answered(done);
        });
    }
    const auto answered = [&done] { return done.load(std::memory_order_acquire); };
    {
        std::unique_lock lock(AnswerMutex());
        AnswerWake().wait_for(lock, kQuietWait, answered);
    }
    if (answered())
        PumpWindowEvents();  // a run of quick answers still lets the window's events run
    else
        RunWindowEventsUntil(answered);
    { const std::lock_guard lock(AnswerMutex()); }
    if (own.joinable()) own.join();
    return status;
}

int32_t fnc_Ping(const QString& address, int16_t tries) {
    const QString payload = QString::fromLatin1(kPingPayload);
    int32_t status = 0;
    int attempt = 0;
    do {
        status = fnc_PingOnce(address, payload);
        if (status == 0) break;
    } while (++attempt < tries);
    return status;
}

}  // namespace Mod_PingTest
