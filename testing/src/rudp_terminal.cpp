// Terminal side of the reliable-UDP path, bridged to a fake terminal over a socket pair.
#include "testing/rudp_terminal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "datagram_batch.h"
#include "platform/steady_clock.h"
#include "rudp_stream.h"

namespace fake {

namespace {

// Datagrams taken per wake-up before the timers and the bridge get their turn again.
constexpr int kDatagramsPerWake = 16;

// The engine counts in 32-bit milliseconds that wrap.
uint32_t Tick() {
    return static_cast<uint32_t>(platform::SteadyNowMs());
}

}  // namespace

struct RudpTerminal::Impl {
    explicit Impl(FakeTerminal& t) : terminal(t) {}

    FakeTerminal& terminal;
    int udpFd = -1;
    int wake[2] = {-1, -1};
    int bridge = -1;  // our end of the pair the terminal serves
    qz::RudpEndpoint self;
    std::optional<qz::RudpStream> stream;
    std::optional<uint32_t> fixedIsn;
    // Received bytes the terminal has not taken yet; the stream is read again only once they
    // are gone, so a slow terminal closes the window.
    uint8_t toTerminal[qz::kRudpStaging];
    size_t pendingAt = 0;
    size_t pending = 0;
    // The terminal may have bytes for the stream: no read is tried before poll() says so.
    bool fromTerminal = false;
    std::atomic<int> datagrams{0};
    std::atomic<qz::RudpEndpoint> lastPeer{qz::RudpEndpoint{}};
    std::atomic<int> established{0};
    bool wasEstablished = false;
    std::thread thread;

    void Send(qz::RudpOut& out) {
        if (out.count == 0) return;
        const qz::RudpEndpoint to = stream->Connection().remote;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(to.address);
        a.sin_port = htons(to.port);
        iovec iov[qz::RudpOut::kRoom];
        mmsghdr m[qz::RudpOut::kRoom] = {};
        for (int i = 0; i < out.count; ++i) {
            iov[i] = {out.data[i], out.length[i]};
            m[i].msg_hdr.msg_name = &a;
            m[i].msg_hdr.msg_namelen = sizeof a;
            m[i].msg_hdr.msg_iov = &iov[i];
            m[i].msg_hdr.msg_iovlen = 1;
        }
        ::sendmmsg(udpFd, m, static_cast<unsigned>(out.count), 0);
        out.Clear();
    }

    void NewStream() {
        stream.emplace();
        stream->Listen(self);
        stream->Connection().fixedIsn = fixedIsn;
        wasEstablished = false;
        pending = 0;
    }

    void CloseBridge() {
        if (bridge >= 0) ::close(bridge);
        bridge = -1;
    }

    void Timers(uint32_t now, qz::RudpOut& out) {
        for (int k = 0; k < 8 && stream->WakeIn(now) == 0; ++k) {
            if (out.count == qz::RudpOut::kRoom) Send(out);
            stream->Tick(now, out);
        }
        Send(out);
    }

    // Moves bytes both ways between the stream and the terminal.
    void Bridge(uint32_t now, qz::RudpOut& out) {
        if (stream->Established() && !wasEstablished) {
            wasEstablished = true;
            ++established;
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
                CloseBridge();
                bridge = pair[0];
                fromTerminal = true;
                ::fcntl(bridge, F_SETFL, O_NONBLOCK);
                terminal.ServeSocket(pair[1]);
            }
        }
        if (bridge < 0) return;
        for (;;) {
            if (pending == 0) {
                pendingAt = 0;
                pending = stream->Read(toTerminal, sizeof toTerminal, now, out);
                Send(out);
                if (pending == 0) break;
            }
            const ssize_t k = ::send(bridge, toTerminal + pendingAt, pending, MSG_NOSIGNAL);
            if (k <= 0) break;
            pendingAt += static_cast<size_t>(k);
            pending -= static_cast<size_t>(k);
        }
        const size_t room = stream->Connection().send.FreeLength();
        if (room > 0 && fromTerminal && stream->Established()) {
            uint8_t buf[1500];
            const size_t want = std::min(room, sizeof buf);
            const ssize_t k = ::recv(bridge, buf, want, MSG_DONTWAIT);
            // A short read emptied the pair.
            fromTerminal = k == static_cast<ssize_t>(want);
            if (k > 0) stream->Write(buf, static_cast<size_t>(k));
            if (k == 0) {
                // The terminal hung up: close our side in order.
                CloseBridge();
                stream->BeginClose(now);
            }
        }
    }

    void RenewWhenClosed() {
        if (wasEstablished && stream->State() == qz::RudpState::Closed) {
            CloseBridge();
            NewStream();
        }
    }

    // Takes every datagram waiting, up to a bound.
    void TakeDatagrams(qz::RudpOut& out) {
        qz::DatagramBatch<kDatagramsPerWake, 2048> batch;
        const int n = batch.Take(udpFd);
        for (int i = 0; i < n; ++i) {
            if (batch.Length(i) == 0) continue;
            ++datagrams;
            const qz::RudpEndpoint source = batch.Source(i);
            lastPeer = source;
            if (stream->State() == qz::RudpState::Closed && wasEstablished) {
                Send(out);
                NewStream();
            }
            // A datagram may ask for a reply and two held segments.
            if (out.count > qz::RudpOut::kRoom - 3) Send(out);
            stream->Deliver(batch.data[i], batch.Length(i), source, Tick(), out);
        }
        Send(out);
    }

    void Run() {
        qz::RudpOut out;
        for (;;) {
            // The bridge goes first: the reader frees the window before the timers would
            // acknowledge the new bytes with it closed.
            const uint32_t now = Tick();
            Bridge(now, out);
            Timers(now, out);
            RenewWhenClosed();
            const int64_t wakeIn = stream->WakeIn(now);
            pollfd p[3] = {{wake[0], POLLIN, 0}, {udpFd, POLLIN, 0}, {-1, 0, 0}};
            const bool room = stream->Connection().send.FreeLength() > 0;
            if (bridge >= 0)
                p[2] = {bridge, static_cast<short>((room ? POLLIN : 0) | (pending ? POLLOUT : 0)),
                        0};
            ::poll(p, 3, wakeIn < 0 ? 1000 : static_cast<int>(wakeIn));
            if (p[0].revents) return;
            if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) fromTerminal = true;
            if (p[1].revents & POLLIN) TakeDatagrams(out);
        }
    }
};

RudpTerminal::RudpTerminal(FakeTerminal& terminal) : impl_(std::make_unique<Impl>(terminal)) {}

RudpTerminal::~RudpTerminal() {
    Stop();
}

uint16_t RudpTerminal::Start() {
    Impl& m = *impl_;
    if (::pipe2(m.wake, O_CLOEXEC) != 0) return 0;
    m.udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m.udpFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(m.udpFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    m.self = {INADDR_LOOPBACK, ntohs(a.sin_port)};
    m.NewStream();
    m.thread = std::thread([&m] { m.Run(); });
    return m.self.port;
}

void RudpTerminal::Stop() {
    Impl& m = *impl_;
    if (m.thread.joinable()) {
        const char c = 1;
        [[maybe_unused]] auto r = ::write(m.wake[1], &c, 1);
        m.thread.join();
    }
    m.CloseBridge();
    for (int* fd : {&m.udpFd, &m.wake[0], &m.wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void RudpTerminal::SetFixedIsn(std::optional<uint32_t> isn) {
    impl_->fixedIsn = isn;
    if (impl_->stream) impl_->stream->Connection().fixedIsn = isn;
}

void RudpTerminal::SendRaw(const std::vector<uint8_t>& bytes) {
    Impl& m = *impl_;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    const qz::RudpEndpoint to = m.lastPeer.load();
    a.sin_addr.s_addr = htonl(to.address);
    a.sin_port = htons(to.port);
    ::sendto(m.udpFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int RudpTerminal::Datagrams() const {
    return impl_->datagrams.load();
}

int RudpTerminal::Established() const {
    return impl_->established.load();
}

}  // namespace fake
