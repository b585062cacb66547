/*
 * Answers LAN search and set requests over UDP on loopback addresses, playing one or more
 * configured identities. Start binds the socket and launches a thread whose Run loop passes each
 * datagram to Handle, which records it, updates the matching identities and sends the replies. The
 * public setters and getters share the Impl state with that thread under one mutex, and WaitFor
 * lets a caller wait until that state satisfies a condition. Stop wakes the thread through a pipe
 * and joins it before closing any descriptor.
 */
#include "testing/lan_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/byte_order.h"

namespace fake {

namespace {

constexpr uint32_t kRequest0 = 0x0C58380D, kRequest1 = 0xEA8B42B2;
constexpr uint32_t kReply0 = 0xAA8FCB84, kReply1 = 0x05FECE87;
constexpr uint32_t kMarker = 0x564D5278;
constexpr uint32_t kBroadcastLoopback = 0x7FFFFFFF;  // 127.255.255.255

// Builds a zero-filled reply with its 16-byte header in place. The minimum length is there because
// the four header words are written whatever length was asked for.
Bytes Reply(uint32_t command, size_t length) {
    Bytes b(std::max<size_t>(length, 16), 0);
    platform::PutLe32(&b[0], kReply0);
    platform::PutLe32(&b[4], kReply1);
    platform::PutLe32(&b[8], kMarker);
    platform::PutLe32(&b[12], command);
    return b;
}

Bytes Identity(const LanIdentity& id) {
    // The reply command is the request's command with the top bit set: search 0 is answered by
    // 0x80000000 and set 1 by 0x80000001.
    Bytes b = Reply(0x80000000, 136);
    platform::PutLe32(&b[16], id.uniqueLow);
    platform::PutLe32(&b[20], id.uniqueHigh);
    platform::PutLe32(&b[32], id.machineId);
    platform::PutLe32(&b[36], id.ip);
    platform::PutLe32(&b[40], id.mask);
    platform::PutLe32(&b[44], id.gateway);
    platform::PutLe32(&b[48], id.port);
    platform::PutLe32(&b[56], id.language);
    platform::PutLe32(&b[92], id.serverIp);
    platform::PutLe32(&b[96], id.serverPort);
    platform::PutLe32(&b[100], id.printerIp);
    // The text field runs from 104 to the end, 32 bytes in all. Longer text is cut, and shorter
    // text keeps the zeros behind it.
    std::memcpy(&b[104], id.firmware.data(), std::min<size_t>(id.firmware.size(), 32));
    return b;
}

}  // namespace

struct LanResponder::Impl {
    // Guards the identities, requests, counters and reply options. The descriptors are not
    // covered: they are set before the thread starts and closed after it has been joined.
    mutable std::mutex mu;
    mutable std::condition_variable changed;
    std::vector<LanIdentity> identities;
    std::vector<LanRequest> requests;
    size_t searches = 0, sets = 0;
    size_t replyLength = 136;
    std::optional<uint32_t> firstWord;
    bool broadcast = false, silent = false;
    int fd = -1;
    int sendFd = -1;  // fd, or the socket of the reply address of a shared responder
    int wake[2] = {-1, -1};
    std::thread thread;

    void Send(Bytes reply, const sockaddr_in& to, std::optional<uint32_t> first, bool toAll) {
        // Overwrites the first header word only, leaving the rest of the reply as built.
        if (first) platform::PutLe32(&reply[0], *first);
        sockaddr_in target = to;
        if (toAll) target.sin_addr.s_addr = htonl(kBroadcastLoopback);
        ::sendto(sendFd >= 0 ? sendFd : fd, reply.data(), reply.size(), 0,
                 reinterpret_cast<sockaddr*>(&target), sizeof target);
    }

    void Handle(const uint8_t* p, size_t n, const sockaddr_in& from) {
        std::vector<Bytes> replies;
        std::optional<uint32_t> first;
        bool toAll;
        {
            std::lock_guard lock(mu);
            // Recorded before any check, so malformed datagrams show up in Requests too.
            requests.push_back({Bytes(p, p + n), ntohs(from.sin_port)});
            // The length test comes first so that no header word is read from a datagram too short
            // to hold one.
            const bool ours = n >= 16 && platform::GetLe32(p) == kRequest0 &&
                              platform::GetLe32(p + 4) == kRequest1 &&
                              platform::GetLe32(p + 8) == kMarker;
            // The fallback value matches neither command below, so a foreign datagram is recorded
            // but gets no reply.
            const uint32_t command = ours ? platform::GetLe32(p + 12) : 0xFFFFFFFF;
            if (command == 0 && n == 16) {
                ++searches;
                for (const LanIdentity& id : identities) {
                    Bytes b = Identity(id);
                    // Cuts the identity or pads it with zeros to the configured length: 100 keeps
                    // its first 100 bytes, 200 adds 64 zeros. At least the 16-byte header remains.
                    b.resize(std::max<size_t>(replyLength, 16), 0);
                    replies.push_back(b);
                }
            } else if (command == 1 && n == 48) {
                ++sets;
                for (LanIdentity& id : identities) {
                    // A set request is addressed by the unique number pair. If no identity has it,
                    // nothing changes and no acknowledgement goes out, though the request still
                    // counts in sets.
                    if (platform::GetLe32(p + 16) != id.uniqueLow ||
                        platform::GetLe32(p + 20) != id.uniqueHigh)
                        continue;
                    // The new values stay in the identity, so the next search reports them. Fields
                    // the request does not carry, such as the firmware text, keep their values.
                    id.machineId = platform::GetLe32(p + 24);
                    id.ip = platform::GetLe32(p + 28);
                    id.mask = platform::GetLe32(p + 32);
                    id.gateway = platform::GetLe32(p + 36);
                    id.port = platform::GetLe32(p + 40);
                    id.language = platform::GetLe32(p + 44);
                    Bytes ack = Reply(0x80000001, 24);
                    platform::PutLe32(&ack[16], id.uniqueLow);
                    platform::PutLe32(&ack[20], id.uniqueHigh);
                    replies.push_back(ack);
                }
            }
            // Silence drops only the replies. Counting and settings changes have already taken
            // effect.
            if (silent) replies.clear();
            // The reply options are copied under the lock so that sending can happen after it is
            // released. A caller in WaitFor may therefore see the new count before the reply has
            // left.
            first = firstWord;
            toAll = broadcast;
            changed.notify_all();
        }
        for (Bytes& r : replies) Send(std::move(r), from, first, toAll);
    }

    void Run() {
        uint8_t buffer[4096];
        for (;;) {
            pollfd polls[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // A failed poll, for instance one interrupted by a signal, is simply tried again.
            if (::poll(polls, 2, -1) < 0) continue;
            // Checked before the socket, so a stop takes effect even while datagrams are still
            // queued.
            if (polls[1].revents) return;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // Poll can report a datagram that the kernel then discards. A blocking receive would
            // hang in that case and never notice the wake pipe.
            const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            // Zero is a valid result, an empty datagram, and is recorded like any other.
            if (n >= 0) Handle(buffer, static_cast<size_t>(n), from);
        }
    }
};

LanResponder::LanResponder() : impl_(std::make_unique<Impl>()) {}

LanResponder::~LanResponder() {
    // Needed before the members go: the thread uses Impl, and destroying a std::thread that is
    // still joinable ends the program.
    Stop();
}

namespace {

// A UDP socket bound to a loopback address (never a real network), or -1.
int Bound(const std::string& address, uint16_t port, sockaddr_in& a) {
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        (ntohl(a.sin_addr.s_addr) >> 24) != 127)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd < 0) return -1;
    // SO_BROADCAST permits sending to 127.255.255.255. SO_REUSEADDR has to be set before bind, and
    // lets several responders listen on the same address and port.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

uint16_t LanResponder::StartShared(const std::string& replyFrom, uint16_t port) {
    sockaddr_in a{};
    // A second socket on a port picked by the system, so that replies carry replyFrom as their
    // source and not the broadcast address that Start listens on.
    impl_->sendFd = Bound(replyFrom, 0, a);
    if (impl_->sendFd < 0) return 0;
    return Start("127.255.255.255", port);
}

uint16_t LanResponder::Start(const std::string& address, uint16_t port) {
    Impl& m = *impl_;
    sockaddr_in a{};
    m.fd = Bound(address, port, a);
    socklen_t len = sizeof a;
    // The kernel fills in the port actually bound, which matters when port is 0. If any step
    // fails, Stop closes whatever was opened, including the socket from StartShared.
    if (m.fd < 0 || ::getsockname(m.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe2(m.wake, O_CLOEXEC) != 0) {
        Stop();
        return 0;
    }
    m.thread = std::thread([&m] { m.Run(); });
    return ntohs(a.sin_port);
}

void LanResponder::Stop() {
    Impl& m = *impl_;
    if (m.thread.joinable()) {
        // The byte's value does not matter, as Run only looks at whether the pipe became readable.
        const char byte = 0;
        (void)!::write(m.wake[1], &byte, 1);
        m.thread.join();
    }
    // Closed only after the join, since the thread may be polling these until then. Resetting them
    // to -1 makes a second Stop harmless.
    for (int* fd : {&m.fd, &m.sendFd, &m.wake[0], &m.wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LanResponder::AddIdentity(const LanIdentity& identity) {
    std::lock_guard lock(impl_->mu);
    impl_->identities.push_back(identity);
}

std::vector<LanIdentity> LanResponder::Identities() const {
    std::lock_guard lock(impl_->mu);
    return impl_->identities;
}

void LanResponder::SetReplyLength(size_t bytes) {
    std::lock_guard lock(impl_->mu);
    // Applies to search replies only; the acknowledgement of a set request stays at 24 bytes.
    impl_->replyLength = bytes;
}

void LanResponder::SetFirstWord(std::optional<uint32_t> word) {
    std::lock_guard lock(impl_->mu);
    impl_->firstWord = word;
}

void LanResponder::SetBroadcastReplies(bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->broadcast = on;
}

void LanResponder::SetSilent(bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->silent = on;
}

std::vector<LanRequest> LanResponder::Requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requests;
}

size_t LanResponder::SearchRequests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->searches;
}

size_t LanResponder::SetRequests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->sets;
}

bool LanResponder::WaitFor(const std::function<bool(const LanResponder&)>& pred,
                           std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Called without the lock, because getters such as SearchRequests take the same
        // non-recursive mutex. It runs before the deadline check, so even a zero timeout tests the
        // condition once.
        if (pred(*this)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        // pred reads under the lock itself; a short slice covers a change made meanwhile.
        std::unique_lock lock(impl_->mu);
        // With a 50 ms timeout and no changes, the waits are about 20, 20 and 10 ms.
        impl_->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                          until - now, std::chrono::milliseconds(20)));
    }
}

}  // namespace fake
