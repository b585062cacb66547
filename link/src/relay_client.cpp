// Relay client: registration with the relay server, the three paths to the terminal in their
// fixed order, and the transfers of a relay link.
#include "relay_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "comm_base.h"
#include "exchange_deadline.h"
#include "platform/byte_order.h"
#include "platform/steady_clock.h"
#include "rudp_socket.h"
#include "settings.h"
#include "trace.h"
#include "wait_left.h"

namespace qz {

namespace {

constexpr int kRegisterWaitMs = 3000;
constexpr int kAnswerWaitMs = 10000;
// On a link silent since time 0 the keep-alive goes out just after 50000 ms, which leaves about
// ten seconds for an answer before this limit ends the worker.
constexpr int64_t kServerSilenceMs = 60000;
constexpr int64_t kKeepAliveAfterMs = 50000;
constexpr int kDirectTries = 3;
constexpr int kDirectConnectMs = 1;
constexpr int kDirectGapMs = 100;
constexpr int kUdpConnectMs = 2000;
constexpr int kUdpCloseMs = 1000;
constexpr size_t kReceiveRoom = 2048;
constexpr uint32_t kMaxCall = 65536;
constexpr uint32_t kTakenTimeoutMs = 5000;
// The worker reads its clock at least this often while the server is silent.
constexpr int kWorkerWaitMs = 50;

// Separate bits in requests_, so both kinds of request can be pending at once and be taken one by
// one.
constexpr uint32_t kFindPeerBit = 1;
constexpr uint32_t kFindPeerUnlockBit = 2;

// EINTR counts as well: an interrupted call moved nothing and is simply tried again.
bool WouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

}  // namespace

// Opens nothing; Start creates the cancel descriptor, the UDP socket and the worker. owner_ is a
// plain pointer that the worker uses, so the owner must stay valid until Stop has joined the
// thread.
CCommP2P::CCommP2P(CCommBase* owner, uint32_t serverIp, uint32_t port, uint32_t valueA,
                   uint32_t valueB)
    : serverAddress(serverIp),
      serverPort(port),
      registrationA(valueA),
      registrationB(valueB),
      owner_(owner),
      clock_(&platform::SteadyNowMs) {}

CCommP2P::~CCommP2P() {
    Destroy();
}

void CCommP2P::Destroy() {
    Stop();
}

// False also once the worker has ended by itself, which includes the case where it has just set up
// a link.
bool CCommP2P::Running() {
    std::lock_guard lock(mutex_);
    return started_ && !stop_;
}

// Asks the worker and any transfer to stop but does not join; Stop does that. The value is handed
// back so that a failing path can end with return SignalStop(0). Before Start it has no effect.
int CCommP2P::SignalStop(int value) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) return value;
        stop_ = true;
    }
    signal_.notify_all();
    const uint64_t one = 1;
    if (cancelFd_ >= 0 && ::write(cancelFd_, &one, sizeof one) < 0) {
        // The counter is full: the worker wakes anyway.
    }
    if (transport_) transport_->Interrupt();
    return value;
}

// Sets only the flag and leaves the cancel descriptor and the UDP transport alone. A worker also
// ends after it has set up the link, and a readable cancel descriptor would break off each
// TakenTransfer on it.
void CCommP2P::WorkerEnded() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    signal_.notify_all();
}

// Expects a stopped client, because assigning to worker_ while it is joinable would terminate the
// process. The descriptor and the transport must exist before the thread, which uses both. On
// failure the pieces stay until Stop clears them.
int CCommP2P::Start() {
    {
        std::lock_guard lock(mutex_);
        stop_ = registered_ = connected_ = false;
        started_ = true;
    }
    requests_.store(0);
    // Non-blocking, so that the write in SignalStop cannot hang when the counter is full.
    cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancelFd_ < 0) return SignalStop(0);
    // The UDP socket and its thread live only while the relay client runs.
    transport_ = std::make_unique<RudpSocket>();
    transport_->SetFixedIsn(fixedIsn_);
    try {
        worker_ = std::thread(&CCommP2P::Worker, this);
    } catch (const std::system_error&) {
        return SignalStop(0);
    }
    // The worker raises registered_ when the server answers with a non-zero registration value. If
    // it ends sooner, stop_ cuts this wait short.
    return WaitEvent(Wait::Registered, kRegisterWaitMs) ? 1 : SignalStop(0);
}

// The order matters: the worker uses the transport and the cancel descriptor, so both are released
// only after the join. Calling it on a client that is already stopped changes nothing.
void CCommP2P::Stop() {
    SignalStop(0);
    // Every wait of the worker watches the cancel descriptor, so this join is short.
    if (worker_.joinable()) worker_.join();
    if (transport_) {
        transport_->Close(kUdpCloseMs);
        transport_.reset();
    }
    // The exchange takes the descriptor out and leaves -1, so it is closed once only.
    if (const int fd = taken_.exchange(-1); fd >= 0) ::close(fd);
    broken_ = 0;
    if (cancelFd_ >= 0) ::close(cancelFd_);
    cancelFd_ = -1;
    std::lock_guard lock(mutex_);
    started_ = stop_ = registered_ = connected_ = false;
}

void CCommP2P::RequestFindPeer(uint32_t k1, uint32_t k2) {
    if (k1 == 0 && k2 == 0) return;
    key1 = k1;
    key2 = k2;
    Request(kFindPeerBit, 1);
}

void CCommP2P::RequestFindPeerUnlock(uint32_t k1, uint32_t k2) {
    if (k1 == 0 && k2 == 0) return;
    key1 = k1;
    key2 = k2;
    Request(kFindPeerUnlockBit, 0);
}

// Keys and mode_ are written before the atomic bit is set, so the worker finds them in place when
// it takes the bit. With both keys zero nothing is requested.
void CCommP2P::Request(uint32_t bit, int mode) {
    if (key1 == 0 && key2 == 0) return;
    mode_ = mode;
    requests_.fetch_or(bit);
}

// fetch_and returns the bits as they were before clearing: from 3 this gives 1 and leaves 2, the
// unlock request, pending.
int CCommP2P::TakeFindPeerRequest() {
    return (requests_.fetch_and(~kFindPeerBit) & kFindPeerBit) ? 1 : 0;
}

int CCommP2P::TakeFindPeerUnlockRequest() {
    return (requests_.fetch_and(~kFindPeerUnlockBit) & kFindPeerUnlockBit) ? 1 : 0;
}

// 1500 ms becomes 1 s and 500000 microseconds. The value is remembered even without a socket, so
// that RelayRead and RelayWrite can skip the system calls while the time-out stays the same.
void CCommP2P::SetSocketTimeout(uint32_t ms) {
    const int fd = taken_.load();
    if (fd >= 0) {
        const timeval tv{static_cast<time_t>(ms / 1000),
                         static_cast<suseconds_t>((ms % 1000) * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    socketTimeout_ = ms;
}

// Waits for the worker in steps of about 1 ms and runs the host's callback between them. Returns
// false on time-out, on stop or when the callback returns 0.
bool CCommP2P::WaitEvent(Wait which, int totalMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        // The events are tested before stop_, because a worker that has set up the link raises
        // connected_ and then ends, which sets stop_ too. The other order would report that
        // success as a failure.
        if (which == Wait::Registered && registered_) return true;
        if (which == Wait::Connected && connected_) {
            connected_ = false;  // reset by each successful wait
            return true;
        }
        if (stop_ || std::chrono::steady_clock::now() >= deadline) return false;
        if (signal_.wait_for(lock, std::chrono::milliseconds(1)) == std::cv_status::no_timeout)
            continue;
        // The callback runs without the lock: it may take long, and the worker needs the lock to
        // publish its result.
        lock.unlock();
        // Lets the caller's window run while it waits; 0 asks to give up.
        const TranseiveCallback cb = CurrentTranseiveCallback.load();
        const bool go_on = !cb || cb(0, 0) != 0;
        lock.lock();
        if (!go_on) return false;
    }
}

uint32_t CCommP2P::RegistrationValue() const {
    return platform::GetLe32(lastRegistration_ + relay::kRegistrationValueAt);
}

// Begins with a full stop, so an earlier link and its worker are gone before the new registration.
// Registration may take up to 3000 ms and the peer's answer another 10000 ms.
int CCommP2P::OpenConnect(int* status) {
    Stop();
    bool ok = false;
    if (Start()) {
        // The keys stay as they are: other threads match them under the registry's lock while
        // this link opens, and reopens, without it.
        Request(kFindPeerBit, 1);
        ok = WaitEvent(Wait::Connected, kAnswerWaitMs);
    }
    // A worker that still waits for the server runs on until the next Stop.
    if (status) *status = status_.load();
    return ok ? 1 : 0;
}

// Reuses a running registration, so repeated queries need no new connection to the server. If the
// worker has ended, Stop must join it before Start can make another.
int CCommP2P::OpenPrepare(int* status) {
    bool ok = Running();
    if (!ok) {
        Stop();
        ok = Start() != 0;
    }
    if (ok) {
        Request(kFindPeerUnlockBit, 0);
        ok = WaitEvent(Wait::Connected, kAnswerWaitMs);
    }
    if (status) *status = status_.load();
    return ok ? 1 : 0;
}

// Runs on its own thread: connects and registers, then loops over time limits, requests, buffered
// messages and receiving. Each return from run means the end, be it failure, stop or a finished
// link; waiters tell these apart by connected_, so the result is not used.
void CCommP2P::Worker() {
    pendingPairing_ = 0;
    udpHandled_ = false;
    status_ = kRelayStarted;
    RelaySocket server(clock_, cancelFd_);
    relay::Inbox inbox;

    const auto run = [&]() -> bool {
        if (!server.Create(0) || !server.Connect(serverAddress, static_cast<uint16_t>(serverPort),
                                                 TcpConnectTimeoutMs()))
            return false;
        server.ReadLocalAddress();
        const auto reg = relay::RegisterPeerPkt(server.localText().c_str(), server.localPort(),
                                                registrationA, registrationB);
        if (!server.Send(reg.data(), reg.size())) return false;
        for (;;) {
            const int64_t now = clock_();
            if (now - server.lastReceive() > kServerSilenceMs) return false;
            if (now - server.lastSend() > kKeepAliveAfterMs) {
                const auto k = relay::KeepAlivePkt();
                if (!server.Send(k.data(), k.size())) return false;
            }
            if (TakeFindPeerRequest()) {
                const auto p = relay::FindPeerPkt(key1, key2);
                if (!server.Send(p.data(), p.size())) return false;
            }
            if (TakeFindPeerUnlockRequest()) {
                const auto p = relay::FindPeerUnlockPkt(key1, key2);
                if (!server.Send(p.data(), p.size())) return false;
            }
            // The hole punch ran out without a link, so the worker falls back to the relay.
            // Setting udpHandled_ first makes a late UDP answer from the server count as done, and
            // clearing the pairing keeps the relay request from being sent twice.
            if (pendingPairing_ != 0 && transport_->HolePunchRemaining() == 0) {
                udpHandled_ = true;
                SendToRelay(server, pendingPairing_);
                pendingPairing_ = 0;
            }
            const uint8_t* message = nullptr;
            size_t size = 0;
            switch (inbox.Peek(&message, &size)) {
                case relay::Inbox::Front::Message:
                    if (!Dispatch(server, message, size)) return false;
                    // Consumed only after Dispatch is done with the bytes.
                    inbox.Consume(size);
                    // A run of buffered messages does not reach Receive, so a stop has to be
                    // looked for here as well.
                    if (server.WaitCancelled(0)) return false;
                    continue;
                case relay::Inbox::Front::Unknown:
                    LinkTrace("relay: unknown message type %u\r\n", platform::GetLe32(message));
                    return false;
                case relay::Inbox::Front::NeedMore:
                    break;
            }
            // A message split over receives waits for its rest; only a full buffer ends it.
            if (inbox.RoomSize() == 0) return false;
            size_t got = 0;
            // While a hole punch runs, the shorter wait lets the loop notice its end within about
            // 10 ms instead of 50.
            const int wait = pendingPairing_ != 0 ? 10 : kWorkerWaitMs;
            if (!server.Receive(inbox.Room(), std::min(kReceiveRoom, inbox.RoomSize()), &got, wait))
                return false;
            inbox.Added(got);
            if (got == 0 && server.WaitCancelled(0)) return false;
        }
    };
    run();
    WorkerEnded();
}

// Returns 1 to keep the worker going and 0 to end it. Zero does not have to mean failure: the
// handlers return it also when a link is up and the server is no longer needed. A registration
// value of 0 ends the worker before registered_ is raised, so Start fails.
int CCommP2P::Dispatch(RelaySocket& server, const uint8_t* message, size_t size) {
    switch (platform::GetLe32(message)) {
        case relay::kKeepAlive:
            return 1;
        case relay::kRegisterPeerRes: {
            std::copy(message, message + size, lastRegistration_);
            if (RegistrationValue() == 0) return 0;
            {
                std::lock_guard lock(mutex_);
                registered_ = true;
            }
            signal_.notify_all();
            return 1;
        }
        case relay::kNewUserLogin:
            return Handle_NewUserLogin(server, message);
        case relay::kNewUserUdp:
            return Handle_NewUserUdp(server, message);
        case relay::kNewUserLoginRelayedRes:
            return Handle_NewUserLoginRelayedRes(server);
        default:
            return 0;
    }
}

// Handles the answer to a find request. In mode 0 it stores the message and wakes the waiter, even
// when no peer was found, and the worker stays registered for further queries. In mode 1 it tries
// a direct TCP connection and, failing that, begins the hole punch, whose outcome arrives later
// through Handle_NewUserUdp or the worker's loop.
int CCommP2P::Handle_NewUserLogin(RelaySocket& server, const uint8_t* message) {
    const uint32_t pairing = platform::GetLe32(message + relay::kPairingAt);
    if (mode_ == 0) {
        if (pairing == 0) status_ = kRelayNotFound;
        std::copy(message, message + relay::kNewUserLoginSize, lastLogin_);
        {
            std::lock_guard lock(mutex_);
            connected_ = true;
        }
        signal_.notify_all();
        return 1;
    }
    if (pairing == 0) {
        status_ = kRelayNotFound;
        return 0;
    }
    // The id comes low byte first: 0x34, 0x12 gives 0x1234. The owner takes it over because the
    // frame checks compare each frame against the machine id.
    owner_->SetMachineId(static_cast<uint16_t>(message[relay::kPeerMachineIdAt] |
                                               (message[relay::kPeerMachineIdAt + 1] << 8)));
    // No login on the direct paths: the server's claim of the password is all we compare.
    if (platform::GetLe32(message + relay::kPeerPasswordAt) != owner_->dwPassword) {
        status_ = kRelayPasswordDiffers;
        return 0;
    }
    const auto address = relay::PeerAddress(message + relay::kPeerTextAt);
    const auto port = static_cast<uint16_t>(platform::GetLe32(message + relay::kPeerPortAt));
    {
        RelaySocket direct(clock_, cancelFd_);
        if (direct.Create(0)) {
            direct.SetBlocking(true);
            // At most three tries of 1 ms each with 100 ms between them, so the direct path costs
            // about 300 ms when the peer is out of reach. An address that does not parse skips the
            // loop and leads straight to the hole punch.
            for (int i = 0; i < kDirectTries && address; ++i) {
                if (direct.Connect(*address, port, kDirectConnectMs)) {
                    status_ = kRelayDirect;
                    TakeOverSocket(direct);
                    return 0;
                }
                // A failed connect leaves the socket unusable: the next try gets a fresh one.
                if (!direct.Create(0)) break;
                direct.SetBlocking(true);
                if (direct.WaitCancelled(kDirectGapMs)) break;
            }
        }
    }
    (void)server;
    // A non-zero pairing marks the punch as running: the loop then waits in shorter steps and
    // watches for its end.
    pendingPairing_ = pairing;
    transport_->BeginHolePunch(serverAddress, static_cast<uint16_t>(serverPort),
                               RegistrationValue(), pairing);
    return 1;
}

// Handles the server's answer to the hole punch. It connects over UDP if the peer was found, and
// otherwise, or if that connect fails, asks for the relay. After a connect it returns 0: the link
// then runs on transport_, which outlives the worker.
int CCommP2P::Handle_NewUserUdp(RelaySocket& server, const uint8_t* message) {
    // One byte longer than the wire field and zero-filled, so the text is terminated even when the
    // field is full.
    char text[relay::kTextField + 1] = {};
    std::copy(message + relay::kUdpTextAt, message + relay::kUdpTextAt + relay::kTextField, text);
    const auto port = static_cast<uint16_t>(platform::GetLe32(message + relay::kUdpPortAt));
    LinkTrace("udp ip = %s, %d\r\n", text, port);
    if (udpHandled_) {
        LinkTrace("Handle_NewUserUdp already done\r\n");
        return 1;
    }
    udpHandled_ = true;
    if (platform::GetLe32(message + relay::kUdpFoundAt) != 0) {
        transport_->StopHolePunch();
        const auto address = relay::PeerAddress(message + relay::kUdpTextAt);
        if (address && transport_->Connect(*address, port, kUdpConnectMs)) {
            {
                std::lock_guard lock(mutex_);
                connected_ = true;
            }
            signal_.notify_all();
            return 0;
        }
        transport_->Close(0);
    } else {
        LinkTrace("Handle_NewUserUdp not found\r\n");
    }
    const int sent = SendToRelay(server, pendingPairing_);
    // Cleared so that the worker's loop does not ask for the relay a second time.
    pendingPairing_ = 0;
    return sent;
}

// The server's own connection becomes the link to the terminal. Unlike the direct paths this one
// needs a login, and connected_ is raised only after it succeeds.
int CCommP2P::Handle_NewUserLoginRelayedRes(RelaySocket& server) {
    status_ = kRelayRelayed;
    uint8_t discard[kReceiveRoom];
    // Reads without waiting until nothing is left, so that leftover server bytes are not taken for
    // the terminal's login answer.
    for (size_t got = 1; got > 0;)
        if (!server.Receive(discard, sizeof discard, &got, 0)) return 0;
    // Lent for the login only, so that RelayRead and RelayWrite use this socket. server still owns
    // the descriptor; on failure taken_ must return to -1, or Stop would close a descriptor it
    // does not own.
    taken_ = server.fd();
    if (!owner_->Login(1)) {
        taken_ = -1;
        status_ = kRelayNone;
        return 0;
    }
    TakeOverSocket(server);
    return 0;
}

int CCommP2P::SendToRelay(RelaySocket& server, uint32_t pairing) {
    const auto p = relay::ToRelayPkt(RegistrationValue(), pairing);
    return server.Send(p.data(), p.size());
}

// Moves ownership of the descriptor from the RelaySocket to taken_, which Stop closes. The socket
// is stored and configured before connected_ is raised, so a woken waiter finds it ready for
// transfers.
void CCommP2P::TakeOverSocket(RelaySocket& socket) {
    socket.SetBlocking(false);
    taken_ = socket.Release();
    ConfigureSocket();
    {
        std::lock_guard lock(mutex_);
        connected_ = true;
    }
    signal_.notify_all();
}

void CCommP2P::ConfigureSocket() {
    const int fd = taken_.load();
    if (fd < 0) return;
    // Linger is on with five seconds: close may wait that long for unsent bytes to go out.
    const linger lg{1, 5};
    const int rcvbuf = 65536;
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    SetSocketTimeout(kTakenTimeoutMs);
}

// Moves up to length bytes and returns how many were moved; a short count covers time-out, stop,
// error, a closed peer and a host that cancels. Calls do not block on the socket itself: the
// waiting is done in poll, which also watches the cancel descriptor.
uint32_t CCommP2P::TakenTransfer(void* buffer, uint32_t length, int timeoutMs, bool write) {
    const int fd = taken_.load();
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t moved = 0;
    SteadyTime idleEnd = DeadlineAfter(timeoutMs);
    while (moved < length && !broken_) {
        const int64_t left = MsLeft(idleEnd);
        if (left <= 0) break;
        // 150000 bytes take at least three calls: 65536, 65536 and 18928.
        const uint32_t chunk = std::min(length - moved, kMaxCall);
        const ssize_t r = write ? ::send(fd, p + moved, chunk, MSG_NOSIGNAL | MSG_DONTWAIT)
                                : ::recv(fd, p + moved, chunk, MSG_DONTWAIT);
        if (r < 0 && WouldBlock(errno)) {
            pollfd w[2] = {{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0},
                           {cancelFd_, POLLIN, 0}};
            // Waits at most one 20 ms slice, or less when the idle time ends sooner. The cancel
            // descriptor is only polled and not read, so it stays readable for other waiters.
            const int n = ::poll(w, cancelFd_ >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
            if (n < 0 && errno != EINTR) break;
            if (cancelFd_ >= 0 && (w[1].revents & POLLIN)) break;
            // A quiet slice is progress reported too: the host runs its window events.
            if (n == 0 && !owner_->ReportProgress(moved, length)) break;
            continue;
        }
        if (r < 0) break;
        if (r == 0) {
            // The peer closed its side: nothing more will come.
            broken_ = 1;
            break;
        }
        moved += static_cast<uint32_t>(r);
        // The time-out limits the silence between pieces and not the whole transfer, so a long one
        // may run past timeoutMs while bytes keep moving.
        idleEnd = DeadlineAfter(timeoutMs);
        if (!owner_->ReportProgress(moved, length)) break;
    }
    return moved;
}

// With no taken socket the link is the UDP one, so the transport does the transfer; with neither,
// the result is 0 bytes.
uint32_t CCommP2P::RelayRead(void* buffer, uint32_t length, int timeoutMs) {
    if (static_cast<uint32_t>(timeoutMs) != socketTimeout_) SetSocketTimeout(timeoutMs);
    if (taken_.load() < 0) return transport_ ? transport_->Receive(buffer, length, timeoutMs) : 0;
    return TakenTransfer(buffer, length, timeoutMs, false);
}

uint32_t CCommP2P::RelayWrite(const void* data, uint32_t length, int timeoutMs) {
    if (static_cast<uint32_t>(timeoutMs) != socketTimeout_) SetSocketTimeout(timeoutMs);
    if (taken_.load() < 0) return transport_ ? transport_->Send(data, length, timeoutMs) : 0;
    // The bytes are only read from.
    return TakenTransfer(const_cast<void*>(data), length, timeoutMs, true);
}

}  // namespace qz
