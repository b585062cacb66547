// Reliable-UDP transport: UDP socket, hole punching and the thread that drives the engine.
#include "rudp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "datagram_batch.h"
#include "platform/steady_clock.h"
#include "relay_messages.h"
#include "wait_left.h"

namespace qz {

namespace {

constexpr uint32_t kHolePunches = 10;
constexpr uint32_t kHolePunchGapMs = 200;
// Datagrams taken per wake-up before the timers get their turn again.
constexpr int kDatagramsPerPass = 16;
// A worker that left the socket to a caller looks again after this long, so that a stream of
// short calls does not wake it on every exit.
constexpr int kBriefHandOverMs = 5;

// The engine counts in 32-bit milliseconds that wrap.
uint32_t Tick() {
    return static_cast<uint32_t>(platform::SteadyNowMs());
}

std::chrono::steady_clock::time_point Deadline(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
}

}  // namespace

RudpSocket::RudpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    worker_ = std::thread(&RudpSocket::Worker, this);
}

RudpSocket::~RudpSocket() {
    {
        std::lock_guard lock(mutex_);
        run_ = false;
        interrupted_ = true;
    }
    Wake();
    changed_.notify_all();
    worker_.join();
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void RudpSocket::Wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // The counter is full: the worker wakes anyway.
    }
}

void RudpSocket::Aim(uint32_t address, uint16_t port) {
    aim_ = {address, port};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    // A connected datagram socket takes datagrams from its aim only.
    ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        localNode_ = {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

void RudpSocket::SendOut() {
    if (out_.count == 0) return;
    iovec iov[RudpOut::kRoom];
    mmsghdr m[RudpOut::kRoom] = {};
    for (int i = 0; i < out_.count; ++i) {
        iov[i] = {out_.data[i], out_.length[i]};
        m[i].msg_hdr.msg_iov = &iov[i];
        m[i].msg_hdr.msg_iovlen = 1;
    }
    ::sendmmsg(fd_, m, static_cast<unsigned>(out_.count), MSG_NOSIGNAL);
    out_.Clear();
}

void RudpSocket::Pump(uint32_t now) {
    for (int k = 0; k < 8 && stream_.WakeIn(now) == 0; ++k) {
        if (out_.count == RudpOut::kRoom) SendOut();
        stream_.Tick(now, out_);
    }
    SendOut();
}

int64_t RudpSocket::NextWakeMs(uint32_t now) const {
    int64_t wait = stream_.WakeIn(now);
    if (punchLeft_ > 0) {
        const int64_t punch = int64_t{kHolePunchGapMs} + 1 - (now - lastPunch_);
        wait = wait < 0 ? std::max<int64_t>(punch, 0) : std::min(wait, std::max<int64_t>(punch, 0));
    }
    return wait;
}

int RudpSocket::TakeDatagrams(uint32_t now) {
    // One byte over the largest segment, so that a longer datagram shows as too long.
    static constexpr size_t kRoom = kRudpMaxDatagram + 1;
    DatagramBatch<kDatagramsPerPass, kRoom> batch;
    const int taken = batch.Take(fd_);
    for (int i = 0; i < taken; ++i) {
        const RudpEndpoint source = batch.Source(i);
        // Only the aim speaks to us; a stranger's datagram never moves the aim.
        if (source != aim_ || batch.Length(i) > kRudpMaxDatagram) continue;
        // A datagram may ask for a reply and two held segments.
        if (out_.count > RudpOut::kRoom - 3) SendOut();
        stream_.Deliver(batch.data[i], batch.Length(i), source, now, out_);
    }
    SendOut();
    return std::max(taken, 0);
}

int RudpSocket::HandedOverWaitMs(int64_t wait) {
    // Parked once a brief look found a caller still inside: a long call must not keep the
    // worker looking.
    sleep_ = sleep_ == Sleep::Brief || sleep_ == Sleep::Parked ? Sleep::Parked : Sleep::Brief;
    if (sleep_ == Sleep::Parked) return wait < 0 ? -1 : static_cast<int>(wait);
    return static_cast<int>(wait < 0 ? kBriefHandOverMs
                                     : std::min<int64_t>(wait, kBriefHandOverMs));
}

void RudpSocket::Worker() {
    std::unique_lock lock(mutex_);
    while (run_) {
        uint32_t now = Tick();
        if (punchLeft_ > 0 && now - lastPunch_ > kHolePunchGapMs) {
            const auto p = relay::UdpFindPeerPkt(punchRegistration_, punchPairing_);
            ::send(fd_, p.data(), p.size(), MSG_NOSIGNAL);
            --punchLeft_;
            lastPunch_ = now;
            changed_.notify_all();
        }
        const RudpState before = stream_.State();
        Pump(now);
        if (stream_.State() != before) changed_.notify_all();

        int64_t wait = NextWakeMs(now);
        wait = wait < 0 ? -1 : std::min<int64_t>(wait, 60000);
        // While a reader or writer is inside, the datagrams are its to take.
        const bool ownSocket = callers_ == 0;
        int timeout = static_cast<int>(wait);
        if (ownSocket)
            sleep_ = Sleep::Socket;
        else
            timeout = HandedOverWaitMs(wait);
        lock.unlock();
        pollfd p[2] = {{ownSocket ? fd_ : -1, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        ::poll(p, 2, timeout);
        lock.lock();
        const Sleep slept = sleep_;
        if (p[1].revents & POLLIN) {
            uint64_t drained;
            while (::read(wakeFd_, &drained, sizeof drained) > 0) {
            }
        }
        if (callers_ > 0) continue;
        sleep_ = Sleep::Awake;
        // Back from a caller, datagrams may wait that no poll() here has seen.
        if ((p[0].revents & POLLIN) || slept != Sleep::Socket) {
            if (TakeDatagrams(Tick()) > 0) changed_.notify_all();
        }
    }
}

RudpSocket::CallerScope::CallerScope(RudpSocket& socket) : socket_(socket) {
    ++socket_.callers_;
}

RudpSocket::CallerScope::~CallerScope() {
    if (--socket_.callers_ > 0 || socket_.sleep_ != Sleep::Parked) return;
    socket_.sleep_ = Sleep::Awake;
    socket_.Wake();
}

bool RudpSocket::WaitIo(std::unique_lock<std::mutex>& lock,
                        std::chrono::steady_clock::time_point deadline) {
    const int64_t left = MsLeft(deadline);
    if (left <= 0) return false;
    const int64_t wake = NextWakeMs(Tick());
    const int wait = static_cast<int>(wake < 0 ? left : std::min(left, std::max<int64_t>(wake, 1)));
    lock.unlock();
    pollfd p = {fd_, POLLIN, 0};
    ::poll(&p, 1, wait);
    lock.lock();
    if (p.revents & POLLIN) TakeDatagrams(Tick());
    changed_.notify_all();
    return true;
}

int RudpSocket::Connect(uint32_t address, uint16_t port, int timeoutMs) {
    std::unique_lock lock(mutex_);
    Aim(address, port);
    if (!stream_.Open(localNode_, aim_, Tick())) return stream_.Established() ? 1 : 0;
    ahead_ = 0;
    Pump(Tick());
    Wake();
    changed_.wait_until(lock, Deadline(timeoutMs),
                        [&] { return stream_.Established() || interrupted_; });
    return stream_.Established() ? 1 : 0;
}

void RudpSocket::Close(int waitMs) {
    std::unique_lock lock(mutex_);
    if (stream_.State() == RudpState::Closed) return;
    if (waitMs > 0 && !stream_.BeginClose(Tick())) {
        Pump(Tick());
        Wake();
        changed_.wait_until(lock, Deadline(waitMs),
                            [&] { return stream_.State() == RudpState::Closed || !run_; });
    }
    stream_.SetClosed(Tick());
}

size_t RudpSocket::ReadStream(uint8_t* buffer, size_t n, uint32_t now) {
    size_t got = std::min(n, ahead_);
    std::memcpy(buffer, readAhead_ + aheadAt_, got);
    aheadAt_ += got;
    ahead_ -= got;
    if (got == n) return got;
    if (n - got >= stream_.Staged()) return got + stream_.Read(buffer + got, n - got, now, out_);
    // A reader that takes part of the staged bytes would open the window by that part only,
    // and the peer would fill it with a short segment.
    aheadAt_ = 0;
    ahead_ = stream_.Read(readAhead_, sizeof readAhead_, now, out_);
    return got + ReadStream(buffer + got, n - got, now);
}

uint32_t RudpSocket::Receive(void* buffer, uint32_t wanted, int timeoutMs) {
    auto* p = static_cast<uint8_t*>(buffer);
    std::unique_lock lock(mutex_);
    const auto deadline = Deadline(timeoutMs);
    const CallerScope scope(*this);
    uint32_t got = 0;
    for (;;) {
        // Reading first: the timers would acknowledge new bytes with the window still closed.
        got += static_cast<uint32_t>(ReadStream(p + got, wanted - got, Tick()));
        SendOut();
        Pump(Tick());
        if (got >= wanted || !stream_.Established()) break;
        // The reader takes datagrams itself rather than wait for the worker to hand them on.
        if (!WaitIo(lock, deadline)) break;
    }
    return got;
}

uint32_t RudpSocket::Send(const void* bytes, uint32_t length, int timeoutMs) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::unique_lock lock(mutex_);
    const auto deadline = Deadline(timeoutMs);
    const CallerScope scope(*this);
    uint32_t queued = 0;
    while (queued < length) {
        const size_t n = stream_.Write(p + queued, length - queued);
        queued += static_cast<uint32_t>(n);
        Pump(Tick());
        if (queued >= length || !stream_.Established()) break;
        if (!WaitIo(lock, deadline)) break;
    }
    return queued;
}

void RudpSocket::BeginHolePunch(uint32_t serverAddress, uint16_t serverPort, uint32_t registration,
                                uint32_t pairing) {
    {
        std::lock_guard lock(mutex_);
        punchRegistration_ = registration;
        punchPairing_ = pairing;
        punchLeft_ = kHolePunches;
        lastPunch_ = Tick() - kHolePunchGapMs - 1;
        Aim(serverAddress, serverPort);
    }
    Wake();
}

void RudpSocket::StopHolePunch() {
    std::lock_guard lock(mutex_);
    punchLeft_ = 0;
}

uint32_t RudpSocket::HolePunchRemaining() {
    std::lock_guard lock(mutex_);
    return punchLeft_;
}

void RudpSocket::Interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

bool RudpSocket::Established() {
    std::lock_guard lock(mutex_);
    return stream_.Established();
}

uint16_t RudpSocket::LocalPort() {
    std::lock_guard lock(mutex_);
    return localNode_.port;
}

void RudpSocket::SetFixedIsn(std::optional<uint32_t> isn) {
    std::lock_guard lock(mutex_);
    stream_.Connection().fixedIsn = isn;
}

}  // namespace qz
