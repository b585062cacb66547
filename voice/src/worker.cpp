// The door-phone worker and the host's view of it.
#include "worker.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_path.h"
#include "call_machine.h"
#include "picture.h"
#include "platform/steady_clock.h"
#include "rtp_link.h"
#include "settings.h"
#include "signal_packet.h"
#include "trace.h"

namespace voip {

namespace {

// Runs the door-phone calls on one worker thread and lets the host start, stop and query it.
// Datagrams, timers and host requests go through the call machine, and Apply turns each resulting
// step into RTP restarts, packets and published state. Host and worker share atomics, the picture,
// a locked copy of the peer and the locked callback; the rest of the call's state belongs to the
// worker while it runs. ServiceInit waits until the loop runs or the start fails, and StopAndJoin
// must end one worker before another can start.
constexpr int kMaxWaitMs = 10;
constexpr auto kStartWait = std::chrono::milliseconds(2000);
constexpr int kDatagramsPerPass = 32;  // a flood cannot hold the timers up
// The pending bit lies above the 32-bit value, so a request of 0 still differs from no request: 0
// is stored as 0x100000000 and -1 as 0x1FFFFFFFF.
constexpr uint64_t kRequestPending = 1ull << 32;

// ServiceInit sets Starting, the worker moves on to Running or straight to Ended, and StopAndJoin
// returns to None after the join.
enum class Phase { None, Starting, Running, Ended };

struct BoundSocket {
    int fd = -1;
    std::string address;
};

struct Peer {
    bool set = false;
    sockaddr_in addr{};
    uint32_t info = 0;
};

struct VoipService {
    // Shared with the host.
    std::atomic<int> state{CALL_IDLE};
    std::atomic<uint64_t> request{0};  // pending bit and value, set and taken as one
    std::atomic<bool> stop{false};
    std::atomic<const char*> status{kStatusOk};
    std::mutex peerLock;
    Peer peer;
    std::mutex callbackLock;
    VoipCallback callback = nullptr;
    int32_t user = 0;
    PicturePath picture;

    std::mutex phaseLock;
    std::condition_variable phaseChanged;
    Phase phase = Phase::None;
    std::thread thread;
    int stopFd = -1;

    // The worker's own.
    StartOptions options;
    std::function<uint32_t()> clock;
    voip_call call;
    AudioPath audio;
    RtpLink rtp;
    std::vector<BoundSocket> sockets;
    int replySocket = -1;
    std::string localAddress = "0.0.0.0";
    sockaddr_in peerAddr{};  // the worker's copy
    bool hasPeer = false;
    uint16_t rtpPort = 5004;
    uint16_t rtcpPort = 5005;
};

// Never destroyed: a host may still call in while the process exits.
VoipService& Service() {
    static auto* s = new VoipService;
    return *s;
}

void SetPhase(VoipService& s, Phase p) {
    {
        std::lock_guard lock(s.phaseLock);
        s.phase = p;
    }
    s.phaseChanged.notify_all();
}

// Replies leave through the socket that received the ring, go to the address and port it came
// from, and carry our own RTP and RTCP ports.
void voip_send_signal(VoipService& s, uint8_t code, uint32_t a, uint32_t b) {
    if (!s.hasPeer || s.replySocket < 0) return;
    const SignalPacket p = MakeSignalPacket(code, s.rtpPort, s.rtcpPort, a, b);
    // A lost send is covered by the resends and time-outs.
    sendto(s.replySocket, p.data(), p.size(), MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&s.peerAddr), sizeof s.peerAddr);
}

// Runs on each idle pass, so the lock is taken only when there is a peer to clear. Zeroing
// rtp.peer makes the receive filter drop everything until the next ring.
void ForgetPeer(VoipService& s) {
    if (s.hasPeer) {
        std::lock_guard lock(s.peerLock);
        s.peer = Peer{};
    }
    s.hasPeer = false;
    s.replySocket = -1;
    s.localAddress = "0.0.0.0";
    s.rtp.peer = 0;
}

// Fills the host's copy under the lock and the worker's copies without it. The receiving socket's
// address becomes the one the RTP session binds to at the next restart.
void TakePeer(VoipService& s, const sockaddr_in& from, uint32_t info, const BoundSocket& sock) {
    {
        std::lock_guard lock(s.peerLock);
        s.peer = Peer{true, from, info};
    }
    s.peerAddr = from;
    s.hasPeer = true;
    s.replySocket = sock.fd;
    s.localAddress = sock.address;
    s.rtp.peer = from.sin_addr.s_addr;
}

void Apply(VoipService& s, const CallStep& step) {
    if (step.dropHostRequest) s.request.store(0);
    if (step.dropCaptured) s.audio.captureReady = false;
    // The session is reopened on the local address the ring arrived at, and both timestamps start
    // from 0 again with it.
    if (step.restartRtp) {
        PictureClear(s.picture);
        voip_rtp_open(s.rtp, s.localAddress, s.rtpPort, s.rtcpPort);
        s.audio.sendTimestamp = s.audio.receiveTimestamp = 0;
    }
    // The host sees a call's state before the station hears of it, so that whoever sees the
    // station's answer sees the state too; a busy machine may run the station first.
    const bool ended = s.call.state == CALL_IDLE;
    if (!ended) s.state.store(s.call.state);
    if (step.send) voip_send_signal(s, step.send->code, step.send->a, step.send->b);
    // A call that ends forgets its station before it shows as idle: a ring that comes before
    // the next pass starts the next call instead of being turned away as a second station.
    if (ended) {
        PictureIdle(s.picture);
        ForgetPeer(s);
        s.state.store(CALL_IDLE);
    }
    if (step.Changed())
        VoipTrace("QZVoIP: call %s -> %s\r\n", CallStateName(step.from), CallStateName(step.to));
}

// The exchange reads and clears in one step, so a request stored meanwhile is either taken whole
// or left for the next call.
std::optional<int32_t> TakeRequest(VoipService& s) {
    const uint64_t r = s.request.exchange(0);
    if (!(r & kRequestPending)) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(r));
}

void ExchangeVoice(VoipService& s, uint32_t now) {
    AudioPath& a = s.audio;
    // Each captured block is sent once and moves the send timestamp by kVoiceBlock. The receive
    // timestamp is not advanced here.
    if (a.captureReady) {
        a.captureReady = false;
        RtpSend(s.rtp, a.sendBlock.data(), a.sendBlock.size(), a.sendTimestamp);
        a.sendTimestamp += kVoiceBlock;
    }
    const size_t n =
        RtpReceive(s.rtp, a.receiveBlock.data(), a.receiveBlock.size(), a.receiveTimestamp);
    if (n > 0) {
        std::fill(a.receiveBlock.begin() + static_cast<std::ptrdiff_t>(n), a.receiveBlock.end(), 0);
        a.playbackReady = true;
        VoiceArrived(s.call, now);
    }
}

std::vector<std::string> LocalAddresses() {
    std::vector<std::string> out = BindAddresses();
    if (!out.empty()) return out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may have no address at all, and entries of other families are of no use to
        // the IPv4 sockets.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

// Opens one socket per address instead of a wildcard one, so the receiving socket tells which
// local address the station called. An address that cannot be parsed or bound is skipped; if none
// is left, the worker ends without entering its loop.
void voip_bind_local_addrs(VoipService& s) {
    s.sockets.clear();
    const int port = SignalPort();
    for (const std::string& address : LocalAddresses()) {
        VoipTrace("QZVoIP: found local net addr = %s\r\n", address.c_str());
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1) continue;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
            close(fd);
            continue;
        }
        s.sockets.push_back({fd, address});
    }
}

void OnDatagram(VoipService& s, const BoundSocket& sock, const uint8_t* d, ssize_t n,
                const sockaddr_in& from, uint32_t now) {
    // Only the address is compared, not the port, so the station may send from another port while
    // replies still go to the one that rang.
    const bool fromPeer = s.hasPeer && from.sin_addr.s_addr == s.peerAddr.sin_addr.s_addr;
    if (n == static_cast<ssize_t>(kPicturePacketSize) && fromPeer && d[0] == SIG_PICTURE) {
        PictureChunk(s.picture, d);
        return;
    }
    if (n != static_cast<ssize_t>(kSignalPacketSize)) return;
    if (!s.hasPeer) {
        // Only a ring starts a call: a stray datagram must not hold the peer's place.
        if (d[0] != SIG_RING || s.call.state != CALL_IDLE) return;
        // The peer must be in place first, because Apply may send to it and open the RTP session
        // on the address it called.
        TakePeer(s, from, SignalInfoWord(d), sock);
        Apply(s, voip_on_signal(s.call, d[0], now));
        return;
    }
    if (fromPeer) {
        Apply(s, voip_on_signal(s.call, d[0], now));
        return;
    }
    if (d[0] == SIG_RING) {
        {
            // The callback runs on the worker thread with callbackLock held, so it must not call
            // ServiceDeinit, which takes the same lock and joins this thread.
            std::lock_guard lock(s.callbackLock);
            if (s.callback) s.callback(s.user, 1, SignalInfoWord(d));
        }
        const SignalPacket bye = MakeSignalPacket(SIG_BYE, s.rtpPort, s.rtcpPort, 0, 0);
        sendto(sock.fd, bye.data(), bye.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
}

void ReceiveAll(VoipService& s, const BoundSocket& sock, uint32_t now) {
    // Larger than either known datagram, so an oversized one shows a length that matches neither
    // and is ignored.
    uint8_t buffer[2048];
    for (int i = 0; i < kDatagramsPerPass; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(sock.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        if (len < sizeof from || from.sin_family != AF_INET) continue;
        OnDatagram(s, sock, buffer, n, from, now);
    }
}

void RunLoop(VoipService& s) {
    std::vector<pollfd> fds;
    while (true) {
        uint32_t now = s.clock();
        if (s.call.state == CALL_IDLE) {
            PictureIdle(s.picture);
            ForgetPeer(s);
        }
        // Stopping sends nothing more to the station.
        if (s.stop.load()) return;
        if (s.call.state == CALL_TALKING) ExchangeVoice(s, now);
        std::optional<int32_t> request;
        // In a state that takes no host request, the value stays stored until a later state takes
        // it or a step drops it.
        if (TakesHostRequest(s.call.state)) request = TakeRequest(s);
        // Idle drops what the host asked: no later ring may take it.
        if (s.call.state == CALL_IDLE) request.reset();
        Apply(s, voip_poll(s.call, now, request));
        if (s.stop.load()) return;

        int wait = kMaxWaitMs;
        // A negative time means no timer is running: 7 and -1 wait 7 ms, 25 and -1 wait the full
        // 10.
        for (const int32_t t : {NextTimerMs(s.call, now), AudioNextFeedMs(s.audio, now)})
            if (t >= 0) wait = std::min(wait, t);
        fds.clear();
        fds.push_back({s.stopFd, POLLIN, 0});
        // The RTP socket is not waited on: the stack reads it only when the receive timestamp
        // has moved on, which a finished output block announces through the card.
        fds.push_back({s.audio.device->NotifyFd(), POLLIN, 0});
        for (const BoundSocket& b : s.sockets) fds.push_back({b.fd, POLLIN, 0});
        // An interrupted wait only starts the next pass early.
        poll(fds.data(), fds.size(), wait);

        if (s.stop.load()) return;
        now = s.clock();
        if (fds[1].revents & POLLIN) AudioNotified(s.audio, now);
        AudioFeedDue(s.audio, s.call.state, now);
        // Entries 0 and 1 are the stop event and the card, so socket i sits at 2 + i; s.sockets
        // must not change inside the loop.
        for (size_t i = 0; i < s.sockets.size(); ++i)
            if (fds[2 + i].revents & POLLIN) ReceiveAll(s, s.sockets[i], now);
    }
}

void voip_worker(VoipService& s) {
    // Owned here and only borrowed by s.audio, which must not use it after this function returns.
    std::unique_ptr<platform::AudioDevice> device = s.options.makeAudio();
    // Named so that its own CPU time can be told apart from the host's.
    pthread_setname_np(pthread_self(), "qzvoip");
    s.audio = AudioPath{};
    s.audio.device = device.get();
    s.audio.ring = s.options.ring;
    s.audio.ringLength = s.options.ringLength;
    s.call = voip_call{};
    s.state.store(CALL_IDLE);
    if (!device || !voip_audio_open(s.audio, CALL_IDLE)) {
        s.status.store(device ? s.audio.status : kStatusRecording);
        SetPhase(s, Phase::Ended);
        return;
    }
    RtpStackStart();
    s.rtp = RtpLink{};
    voip_rtp_open(s.rtp, "0.0.0.0", s.rtpPort, s.rtcpPort);
    s.request.store(0);
    voip_bind_local_addrs(s);
    if (!s.sockets.empty()) {
        SetPhase(s, Phase::Running);
        RunLoop(s);
    }
    for (const BoundSocket& b : s.sockets) close(b.fd);
    s.sockets.clear();
    ForgetPeer(s);
    voip_rtp_close(s.rtp);
    PictureClear(s.picture);
    RtpStackStop();
    voip_audio_close(s.audio);
    s.call = voip_call{};
    s.state.store(CALL_IDLE);
    SetPhase(s, Phase::Ended);
}

void StopAndJoin(VoipService& s) {
    // The flag comes before the wake-up, so the woken loop is sure to see it. The event is closed
    // only after the join, as the worker may still be polling it.
    s.stop.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(s.stopFd, &one, sizeof one);
    s.thread.join();
    close(s.stopFd);
    s.stopFd = -1;
    std::lock_guard lock(s.phaseLock);
    s.phase = Phase::None;
}

}  // namespace

// The cast wraps to 0 every 2^32 ms, about 49.7 days, so ticks should be compared by unsigned
// difference.
uint32_t MonotonicTickMs() {
    return static_cast<uint32_t>(platform::SteadyNowMs());
}

int ServiceInit(const StartOptions& options) {
    VoipService& s = Service();
    if (s.thread.joinable()) return 0;
    s.stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.stopFd < 0) return 0;
    s.options = options;
    s.clock = options.clock ? options.clock : std::function<uint32_t()>(MonotonicTickMs);
    s.rtpPort = static_cast<uint16_t>(RtpPort());
    s.rtcpPort = static_cast<uint16_t>(RtcpPort());
    s.status.store(kStatusOk);
    s.stop.store(false);
    {
        std::lock_guard lock(s.callbackLock);
        s.callback = options.callback;
        s.user = options.user;
    }
    {
        // Set before the thread exists; any later, it could overwrite the worker's Running or
        // Ended.
        std::lock_guard lock(s.phaseLock);
        s.phase = Phase::Starting;
    }
    s.thread = std::thread([&s] { voip_worker(s); });
    bool running = false;
    {
        std::unique_lock lock(s.phaseLock);
        // The predicate covers a worker that finished starting before the wait began. If it is
        // still starting after two seconds, the start counts as failed and the worker is stopped
        // and joined.
        s.phaseChanged.wait_for(lock, kStartWait, [&] { return s.phase != Phase::Starting; });
        running = s.phase == Phase::Running;
    }
    if (running) return 1;
    StopAndJoin(s);
    return 0;
}

int ServiceDeinit() {
    VoipService& s = Service();
    {
        // Taking the lock waits out a callback in progress, and clearing the pointer keeps a later
        // one from starting, even before the worker stops.
        std::lock_guard lock(s.callbackLock);
        s.callback = nullptr;
        s.user = 0;
    }
    if (!s.thread.joinable()) return 0;
    StopAndJoin(s);
    return 1;
}

const char* ServiceStatus() {
    return Service().status.load();
}

int ServiceState() {
    return Service().state.load();
}

uint32_t ServiceClientInfo(uint32_t* address) {
    VoipService& s = Service();
    // One lock covers both values, so the address and the info word belong to the same station.
    std::lock_guard lock(s.peerLock);
    if (address) *address = s.peer.set ? ntohl(s.peer.addr.sin_addr.s_addr) : 0;
    return s.peer.set ? s.peer.info : 0;
}

int ServicePhoto(uint8_t* out, int32_t* width, int32_t* height) {
    return voip_photo_copy(Service().picture, out, width, height);
}

// A new value replaces one the worker has not taken yet; requests do not queue.
int32_t ServiceSignal(int32_t value) {
    Service().request.store(kRequestPending | static_cast<uint32_t>(value));
    return value;
}

}  // namespace voip
