// Relay server for tests: one thread serves the TCP clients and the UDP port.
#include "testing/fake_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "little_endian.h"
#include "platform/byte_order.h"

namespace fake {

namespace {

using Clock = std::chrono::steady_clock;
// Pause between parts of a message, long enough that the receiver will usually read them
// separately; sent back to back, TCP may join them.
constexpr auto kPieceGap = std::chrono::milliseconds(30);

// Sizes of the messages a client sends, by type.
size_t ClientMessageSize(uint32_t type) {
    switch (type) {
        case 0:
            return 4;
        case 1:
            return 112;
        case 3:
        case 10:
        case 11:
            return 12;
        // Zero marks an unknown type, whose end in the stream cannot be found.
        default:
            return 0;
    }
}

// Copies at most 32 bytes and no terminator. A shorter text is followed by zeros only because the
// callers start from a zeroed message.
void PutText(std::vector<uint8_t>& m, size_t at, const std::string& text) {
    std::memcpy(m.data() + at, text.data(), std::min<size_t>(text.size(), 32));
}

// One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
// connection into an error; the default SIGPIPE would end the test process.
bool SendAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

}  // namespace

// State shared by the server thread and the tests. mu covers the script, faults, log and counters,
// and clientsMu the client list. Where both are needed, clientsMu is taken first; the reverse
// order could deadlock with the server thread.
struct FakeRelayServer::Impl {
    struct Client {
        int fd;
        // Bytes received but not yet handled, since a message may arrive in parts.
        std::vector<uint8_t> held;
    };

    mutable std::mutex mu;
    mutable std::condition_variable changed;
    RelayScript script;
    std::deque<RelayFault> faults;
    bool splitAll = false;
    std::vector<RelayPacket> log;
    std::vector<Client> clients;
    int connections = 0;
    int listenFd = -1;
    int udpFd = -1;
    // Pipe that wakes the server thread out of its endless poll when it has to stop.
    int wake[2] = {-1, -1};
    // Datagrams received since the script was last set; answerUdpAt is compared with this count.
    int udpSeen = 0;
    Clock::time_point started = Clock::now();
    std::thread thread;

    int64_t Now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
            .count();
    }

    // The type is the first four bytes, little-endian. Data shorter than that is logged as type 0,
    // so it counts together with real messages of type 0.
    void Record(bool udp, bool fromClient, const uint8_t* p, size_t n, uint16_t sourcePort = 0) {
        {
            std::lock_guard lock(mu);
            log.push_back(RelayPacket{Now(), udp, fromClient, n >= 4 ? platform::GetLe32(p) : 0,
                                      std::vector<uint8_t>(p, p + n), sourcePort});
        }
        changed.notify_all();
    }

    // Sends one message to a client with the next queued fault; false when it closed it.
    bool Answer(Client& c, std::vector<uint8_t> m) {
        // Each answer takes one fault from the front of the queue, so faults meet the answers in
        // the order they were injected.
        RelayFault fault = RelayFault::None;
        bool split;
        {
            std::lock_guard lock(mu);
            if (!faults.empty()) {
                fault = faults.front();
                faults.pop_front();
            }
            split = splitAll;
        }
        switch (fault) {
            case RelayFault::Silence:
                // Nothing is sent or logged, but the caller goes on as if the answer had gone out
                // and the connection stays open.
                return true;
            case RelayFault::Close:
                return false;
            case RelayFault::UnknownType:
                // The whole answer is replaced by a four-byte message that holds only this type.
                m = le::Bytes32(99);
                break;
            case RelayFault::Split:
                split = true;
                break;
            case RelayFault::None:
                break;
        }
        // Logged before it is sent, so a client that has the answer will also find it in the log.
        Record(false, false, m.data(), m.size());
        if (!split || m.size() < 2) return SendAll(c.fd, m.data(), m.size());
        // A message of 116 bytes goes out as 58 and 58; with an odd size the second part is one
        // byte longer.
        const size_t half = m.size() / 2;
        if (!SendAll(c.fd, m.data(), half)) return false;
        std::this_thread::sleep_for(kPieceGap);
        return SendAll(c.fd, m.data() + half, m.size() - half);
    }

    // Builds the part that two answers share: type at 0, text at 4 to 35, port at 36 and pairing
    // at 40. The rest is zero, and callers fill in their own fields from 52 on.
    std::vector<uint8_t> NewUserLogin(uint32_t pairing) {
        std::vector<uint8_t> m(116, 0);
        platform::PutLe32(m.data(), 4);
        PutText(m, 4, script.peerText);
        platform::PutLe32(m.data() + 36, script.peerPort);
        platform::PutLe32(m.data() + 40, pairing);
        return m;
    }

    // Handles one whole message; false when the connection ends here.
    bool Handle(Client& c, const uint8_t* m, size_t n, bool* handedOver) {
        Record(false, true, m, n);
        RelayScript s;
        {
            std::lock_guard lock(mu);
            s = script;
        }
        switch (platform::GetLe32(m)) {
            case 1: {
                std::vector<uint8_t> r(48, 0);
                platform::PutLe32(r.data(), 2);
                platform::PutLe32(r.data() + 44, s.registration);
                return Answer(c, r);
            }
            case 3: {
                // The request is logged but gets no answer, and the client stays connected.
                if (!s.answerFind) return true;
                auto r = NewUserLogin(s.pairing);
                platform::PutLe16(r.data() + 52, s.machineId);
                platform::PutLe32(r.data() + 56, s.password);
                return Answer(c, r);
            }
            case 11: {
                auto r = NewUserLogin(s.unlockPairing);
                // Two fields of 8 bytes side by side: a longer text is cut so that the first
                // cannot run into the second, and a full one has no terminator.
                std::memcpy(r.data() + 52, s.date1.data(), std::min<size_t>(s.date1.size(), 8));
                std::memcpy(r.data() + 60, s.date2.data(), std::min<size_t>(s.date2.size(), 8));
                return Answer(c, r);
            }
            case 10: {
                if (!s.relayTerminal) return true;
                std::vector<uint8_t> r(12, 0);
                platform::PutLe32(r.data(), 16);
                // The client must get this answer before the terminal writes to the socket, or the
                // two streams would be mixed up.
                if (!Answer(c, r)) return false;
                // From here the connection's bytes are the terminal's.
                s.relayTerminal->ServeSocket(c.fd);
                *handedOver = true;
                return true;
            }
            default:
                return true;
        }
    }

    // Reads what a client sent; false when its connection ends.
    bool Read(Client& c, bool* handedOver) {
        uint8_t buf[4096];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        // Zero means that the client closed its end. EAGAIN and EINTR only mean that there is
        // nothing to read now, so the connection is kept.
        if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
        c.held.insert(c.held.end(), buf, buf + n);
        // One read can bring several messages or part of one. With 17 bytes held and a type 3
        // message in front, 12 are handled and 5 wait for the next read. After a handover the loop
        // stops, because the stream is no longer the relay's.
        while (c.held.size() >= 4 && !*handedOver) {
            const size_t need = ClientMessageSize(platform::GetLe32(c.held.data()));
            if (need == 0) {
                // With the length unknown, the next message cannot be found, so what is held is
                // logged as one packet and dropped.
                Record(false, true, c.held.data(), c.held.size());
                c.held.clear();
                return true;
            }
            if (c.held.size() < need) break;
            const std::vector<uint8_t> m(c.held.begin(), c.held.begin() + static_cast<long>(need));
            c.held.erase(c.held.begin(), c.held.begin() + static_cast<long>(need));
            if (!Handle(c, m.data(), m.size(), handedOver)) return false;
        }
        return true;
    }

    void ReadUdp() {
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(udpFd, buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) return;
        Record(true, true, buf, static_cast<size_t>(n), ntohs(from.sin_port));
        RelayScript s;
        int seen;
        {
            std::lock_guard lock(mu);
            s = script;
            seen = ++udpSeen;
        }
        // Only the datagram with exactly this number is answered: with 3, the first two and those
        // after the third are just logged. Zero turns the answer off.
        if (s.answerUdpAt == 0 || seen != s.answerUdpAt) return;
        std::vector<uint8_t> r(44, 0);
        platform::PutLe32(r.data(), 15);
        platform::PutLe32(r.data() + 4, s.udpFound);
        PutText(r, 8, s.udpText);
        platform::PutLe32(r.data() + 40, s.udpPort);
        // The answer to a datagram goes over TCP to the connected clients, not back to the UDP
        // sender.
        std::lock_guard lock(clientsMu);
        for (Client& c : clients) Answer(c, r);
    }

    void Run() {
        for (;;) {
            // The order matters below: entry 0 is the wake pipe, 1 the listening socket, 2 the UDP
            // socket, and clients start at 3.
            std::vector<pollfd> p = {
                {wake[0], POLLIN, 0}, {listenFd, POLLIN, 0}, {udpFd, POLLIN, 0}};
            {
                std::lock_guard lock(clientsMu);
                // The poll list is built anew each round, so a client accepted in this round is
                // first read in the next.
                for (const Client& c : clients) p.push_back({c.fd, POLLIN, 0});
            }
            if (::poll(p.data(), p.size(), -1) < 0 && errno != EINTR) return;
            if (p[0].revents) return;
            if (p[1].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    std::lock_guard lock(clientsMu);
                    clients.push_back(Client{fd, {}});
                    std::lock_guard l2(mu);
                    ++connections;
                }
            }
            if (p[2].revents & POLLIN) ReadUdp();
            std::lock_guard lock(clientsMu);
            for (size_t i = 3; i < p.size(); ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                // Looked up by descriptor, because erasing a client earlier in this loop shifts
                // the others and the positions no longer match the poll list.
                auto it = std::find_if(clients.begin(), clients.end(),
                                       [&](const Client& c) { return c.fd == p[i].fd; });
                if (it == clients.end()) continue;
                bool handedOver = false;
                const bool alive = Read(*it, &handedOver);
                if (handedOver) {
                    // Removed without a close, as the socket has been passed to the terminal.
                    clients.erase(it);
                } else if (!alive) {
                    ::close(it->fd);
                    clients.erase(it);
                }
            }
            changed.notify_all();
        }
    }

    std::mutex clientsMu;  // the client list and their sends
};

FakeRelayServer::FakeRelayServer() : impl_(std::make_unique<Impl>()) {}

// The thread must be joined before Impl goes away, since destroying a std::thread that is still
// joinable ends the process.
FakeRelayServer::~FakeRelayServer() {
    Stop();
}

// Returns the port shared by TCP and UDP, or 0 when a step fails. Descriptors opened before a
// failure are kept until Stop closes them.
uint16_t FakeRelayServer::Start() {
    Impl& m = *impl_;
    if (::pipe2(m.wake, O_CLOEXEC) != 0) return 0;
    m.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m.udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the system choose a free one. getsockname then writes it into the
    // same address, so the UDP bind after it takes the same number and must come last.
    if (::bind(m.listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m.listenFd, 8) != 0 ||
        ::getsockname(m.listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::bind(m.udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return 0;
    m.started = Clock::now();
    // The thread refers to Impl on the heap, whose address does not change if the server object's
    // pointer is moved.
    m.thread = std::thread([&m] { m.Run(); });
    return ntohs(a.sin_port);
}

// May be called again or without a successful Start: a thread that is not joinable is skipped, and
// closed descriptors are set to -1.
void FakeRelayServer::Stop() {
    Impl& m = *impl_;
    if (m.thread.joinable()) {
        const char c = 1;
        [[maybe_unused]] auto r = ::write(m.wake[1], &c, 1);
        m.thread.join();
    }
    // Closed only after the join, when the server thread can no longer read from these sockets or
    // change the list.
    for (auto& c : m.clients) ::close(c.fd);
    m.clients.clear();
    for (int* fd : {&m.listenFd, &m.udpFd, &m.wake[0], &m.wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void FakeRelayServer::SetScript(const RelayScript& script) {
    std::lock_guard lock(impl_->mu);
    impl_->script = script;
    // Counting starts again, so answerUdpAt refers to datagrams after this call. Faults already
    // queued stay in place.
    impl_->udpSeen = 0;
}

void FakeRelayServer::InjectFault(RelayFault fault) {
    std::lock_guard lock(impl_->mu);
    impl_->faults.push_back(fault);
}

void FakeRelayServer::SetSplitAll(bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->splitAll = on;
}

// Sends the bytes to each connected client, cut at the given sizes, with whatever is left over as
// a last part. Ten bytes with pieces 4 and 20 go out as 4 and 6. Queued faults are not used here,
// and the log gets the message whole, once per client.
void FakeRelayServer::SendRaw(const std::vector<uint8_t>& bytes,
                              const std::vector<size_t>& pieces) {
    Impl& m = *impl_;
    // Held through the pauses, so the server thread cannot put an answer between the parts or drop
    // a client meanwhile.
    std::lock_guard lock(m.clientsMu);
    for (auto& c : m.clients) {
        m.Record(false, false, bytes.data(), bytes.size());
        size_t at = 0;
        for (size_t piece : pieces) {
            piece = std::min(piece, bytes.size() - at);
            SendAll(c.fd, bytes.data() + at, piece);
            at += piece;
            std::this_thread::sleep_for(kPieceGap);
        }
        SendAll(c.fd, bytes.data() + at, bytes.size() - at);
    }
}

std::vector<RelayPacket> FakeRelayServer::Log() const {
    std::lock_guard lock(impl_->mu);
    return impl_->log;
}

size_t FakeRelayServer::CountFromClients(uint32_t type) const {
    std::lock_guard lock(impl_->mu);
    return static_cast<size_t>(
        std::count_if(impl_->log.begin(), impl_->log.end(),
                      [&](const RelayPacket& p) { return p.fromClient && p.type == type; }));
}

// The predicate runs with mu held, so it must look only at the log it is given; calling Log() or
// CountFromClients() from it would deadlock. It is tested at once and again after each
// notification, and false means that it still failed when the time ran out.
bool FakeRelayServer::WaitFor(const std::function<bool(const std::vector<RelayPacket>&)>& pred,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mu);
    return impl_->changed.wait_for(lock, timeout, [&] { return pred(impl_->log); });
}

// Counts accepted connections since the object was made, including those closed since.
int FakeRelayServer::Connections() const {
    std::lock_guard lock(impl_->mu);
    return impl_->connections;
}

// Counts the clients still served here; one handed to the terminal is no longer included.
int FakeRelayServer::OpenConnections() const {
    std::lock_guard lock(impl_->clientsMu);
    return static_cast<int>(impl_->clients.size());
}

}  // namespace fake
