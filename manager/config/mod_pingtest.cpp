#include "config/mod_pingtest.h"

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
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
    // Holds the thread for the caller; false while it waits for another echo (a ping the
    // window's events started during one).
    bool TryReserve() {
        bool free = false;
        return busy_.compare_exchange_strong(free, true, std::memory_order_acq_rel);
    }
    // Runs `job` on the reserved thread.
    void Run(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        wake_.notify_one();
    }
    // Called by the job before it tells the window it is done, so that the window's next ping
    // finds the thread free; or by the window when it needed no job.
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
// LAN answers well within it, and an event pass, or a hand-over to another thread, for every
// ping of a run costs more than the echo.
constexpr int kQuickWaitMs = 2;

std::mutex& AnswerMutex() {
    static std::mutex mutex;
    return mutex;
}

EchoThread& WindowEchoThread() {
    // Made first, so that they are still there while the thread is joined at exit.
    AnswerMutex();
    static EchoThread thread;
    return thread;
}

// The echo's last touch of the waiting ping: its `done` may be gone once the lock is left, and
// the window's thread takes the lock before it goes on, so that it is not woken once gone.
void Answered(std::atomic<bool>& done) {
    const std::lock_guard lock(AnswerMutex());
    done.store(true, std::memory_order_release);
    WakeWindowThread();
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
    // On the window's thread a quick answer is taken there; the wait for a slow one goes to a
    // thread of its own and the window's events run meanwhile: an address that never answers
    // holds the window, and the records the polling visits hand it, for no part of its
    // time-out.
    EchoThread& shared = WindowEchoThread();
    std::unique_ptr<platform::EchoInFlight> rest;
    int32_t status = platform::kEchoGeneralFailure;
    const bool reserved = shared.TryReserve();
    if (reserved) {
        // Reserved first: the window's socket is free only while no rest of its own is awaited.
        platform::EchoBegun begun = echoer->Begin(host, bytes, kPingTimeoutMs, kQuickWaitMs);
        if (!begun.rest) {
            shared.Free();
            PumpWindowEvents();  // a run of quick answers still lets the window's events run
            return begun.status;
        }
        rest = std::move(begun.rest);
    }
    std::atomic<bool> done{false};
    std::thread own;
    if (reserved) {
        shared.Run([&] {
            status = rest->Wait();
            shared.Free();
            Answered(done);
        });
    } else {
        own = std::thread([&] {
            status = echoer->Echo(host, bytes, kPingTimeoutMs);
            Answered(done);
        });
    }
    RunWindowEventsUntil([&done] { return done.load(std::memory_order_acquire); });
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
