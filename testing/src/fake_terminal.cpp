#include "testing/fake_terminal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/byte_order.h"
#include "platform/steady_clock.h"
#include "terminal_codec.h"

namespace fake {
namespace {

using Clock = std::chrono::steady_clock;

// A PC that goes quiet in the middle of an exchange is taken as gone.
constexpr int kIdleMs = 5000;
constexpr int kRetryStepMs = 20;
// Big answers go out in pieces so that the buffer stays small.
constexpr size_t kFlushAt = 64 * 1024;
// Resync reads at most this much of what is already queued.
constexpr int kDrainRounds = 256;

constexpr uint16_t kProbe = 0x51;
constexpr uint16_t kLogin = 0x52;

// What a frame is decides which faults mean something for it.
enum class Kind { Ack, Exe, Data, StaffAck, Staff, Raw };

// The deadlines here are seconds away at most.
int MsLeft(Clock::time_point deadline) {
    return static_cast<int>(platform::MsLeft(deadline));
}

// Only loopback: this peer must never face a real network.
bool LoopbackAddress(const std::string& text, uint16_t port, sockaddr_in* out) {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    if (inet_pton(AF_INET, text.c_str(), &out->sin_addr) != 1) return false;
    return (ntohl(out->sin_addr.s_addr) >> 24) == 127;
}

void SetNoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The terminal's end of a link: a stream socket, or a serial line opened non-blocking.
struct Io {
    int fd = -1;
    bool tty = false;

    ssize_t Read(uint8_t* p, size_t n) const {
        return tty ? read(fd, p, n) : recv(fd, p, n, MSG_DONTWAIT);
    }
    ssize_t Write(const uint8_t* p, size_t n) const {
        return tty ? write(fd, p, n) : send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
};

// Reads away what is already queued, without waiting for more.
void Drain(const Io& io) {
    uint8_t sink[4096];
    for (int i = 0; i < kDrainRounds; ++i) {
        if (io.Read(sink, sizeof(sink)) <= 0) return;
    }
}

// Sleeps unless stopFd turns readable first; false when it did.
bool PauseOn(int stopFd, int ms) {
    pollfd p{stopFd, POLLIN, 0};
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int r = poll(&p, 1, MsLeft(deadline));
        if (r > 0) return false;
        if (r == 0 || Clock::now() >= deadline) return true;
    }
}

// The wake-up filler a PC sends down a serial line before it speaks.
bool IsFiller(const uint8_t* p, size_t n) {
    return n > 0 && std::all_of(p, p + n, [](uint8_t b) { return b == 0xCC; });
}

// State shared by the owner and the serving threads.
struct Core {
    explicit Core(Options o) : opt(o), mark(o.companyMark) {
        if (pipe(wake) == 0) {
            SetNonBlocking(wake[0]);
            SetNonBlocking(wake[1]);
            fcntl(wake[0], F_SETFD, FD_CLOEXEC);
            fcntl(wake[1], F_SETFD, FD_CLOEXEC);
        }
    }
    ~Core() {
        for (int fd : wake) {
            if (fd >= 0) close(fd);
        }
    }

    const Options opt;
    std::atomic<uint32_t> mark;
    std::atomic<int64_t> awakeUs{0};
    std::atomic<uint32_t> listenAddress{0};
    std::atomic<uint16_t> listenPort{0};
    // Readable while stopping; every wait polls it.
    int wake[2] = {-1, -1};

    mutable std::mutex mu;
    mutable std::condition_variable cv;
    std::vector<Event> events;
    std::map<uint16_t, Handler> handlers;
    std::map<uint16_t, Handler> extHandlers;
    std::deque<FaultSpec> faults;
    bool refuse = false;
    int connections = 0;

    std::mutex threadsMu;
    std::vector<std::thread> threads;

    uint32_t Key() const {
        uint32_t m = mark.load();
        return opt.scrambleWithPassword ? opt.password + m : m;
    }

    void Record(Event::Kind kind, Command cmd = {}, size_t size = 0) {
        {
            std::lock_guard<std::mutex> lock(mu);
            events.push_back(Event{kind, cmd, size});
        }
        cv.notify_all();
    }

    // Data frames of one transfer, in order, under one lock.
    void RecordFrames(std::vector<size_t>& sizes) {
        if (sizes.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mu);
            for (size_t n : sizes) events.push_back(Event{Event::DataReceived, {}, n});
        }
        sizes.clear();
        cv.notify_all();
    }

    FaultSpec NextFault() {
        std::lock_guard<std::mutex> lock(mu);
        if (faults.empty()) return {};
        FaultSpec f = faults.front();
        faults.pop_front();
        return f;
    }

    Handler FindHandler(bool extended, uint16_t code) {
        std::lock_guard<std::mutex> lock(mu);
        const auto& table = extended ? extHandlers : handlers;
        auto it = table.find(code);
        return it == table.end() ? Handler{} : it->second;
    }

    // Sleeps unless stopped first; false when stopped.
    bool Pause(int ms) { return PauseOn(wake[0], ms); }

    // Counts the connection and says whether to serve it.
    bool Admit(int fd) {
        bool refused;
        {
            std::lock_guard<std::mutex> lock(mu);
            ++connections;
            refused = refuse;
        }
        Record(Event::Connected);
        if (refused) {
            close(fd);
            Record(Event::Disconnected);
            return false;
        }
        SetNoDelay(fd);
        return true;
    }

    void Serve(int fd);
    void AcceptLoop(int listenFd);
    int Connect(const sockaddr_in& to, int retryMs);
};

// One connection from the terminal's side; handlers see it as their Session. On a serial
// line several terminals share it: each frame goes to the one whose machine id it carries.
class Link final : public Session {
  public:
    // A connection of one terminal; the link owns the descriptor.
    Link(Core& core, Io io) : cores_{&core}, core_(&core), io_(io), stopFd_(core.wake[0]) {}
    // A serial line; the caller keeps the descriptor.
    Link(std::vector<Core*> cores, Io io, int stopFd)
        : cores_(std::move(cores)), core_(cores_.front()), io_(io), stopFd_(stopFd), line_(true) {}
    ~Link() override { Hangup(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void Run() {
        while (alive_) {
            uint8_t raw[wire::kCmdSize];
            // On a connection of its own a whole vCMD is taken in one read when it is there; a
            // serial line's next bytes may be another terminal's.
            size_t have = 0;
            if (!ReadExact(raw, wire::kStaffSize, true, line_ ? 0 : wire::kCmdSize, &have)) {
                if (Resumes()) continue;
                break;
            }
            Command cmd;
            if (Core* to = ExtendedCommandFor(raw)) {
                core_ = to;
                uint8_t clear[wire::kStaffSize];
                std::memcpy(clear, raw, sizeof(clear));
                wire::Scramble(clear, sizeof(clear), to->Key());
                cmd.p32 = platform::GetLe32(clear + 4);
                cmd.code = static_cast<uint16_t>(cmd.p32);
                cmd.extended = true;
                // What came after it is the start of the next read.
                pending_.assign(raw + wire::kStaffSize, raw + have);
            } else {
                // Waiting for four more bytes of something that cannot be a vCMD would
                // only stall the link.
                if (!wire::LooksLikeCommandStart(raw)) {
                    Unaddressed(raw, wire::kStaffSize);
                    continue;
                }
                if (have < wire::kCmdSize && !ReadExact(raw + have, wire::kCmdSize - have, false)) {
                    if (Resumes()) continue;
                    break;
                }
                to = CommandFor(raw);
                if (!to) {
                    // Another terminal's frame on a shared line is none of ours.
                    if (!line_ || !wire::IsCommand(raw, platform::GetLe16(raw + 2)))
                        Unaddressed(raw, wire::kCmdSize);
                    continue;
                }
                core_ = to;
                cmd.code = platform::GetLe16(raw + 6);
                cmd.p32 = platform::GetLe32(raw + 8);
                cmd.p16 = platform::GetLe16(raw + 12);
            }
            core_->Record(Event::CommandReceived, cmd);
            Dispatch(cmd);
            Flush();
        }
        Hangup();
    }

    bool Ack(uint16_t result) override {
        return Emit(wire::MakeAck(core_->opt.machineId, result), Kind::Ack, false);
    }

    bool Exe(int16_t result, uint32_t value) override {
        return Emit(wire::MakeExe(core_->opt.machineId, result, value), Kind::Exe, false);
    }

    bool SendFrame(const Bytes& payload) override {
        if (payload.size() > wire::kMaxPayload) return false;
        return Emit(
            wire::MakeFrame(wire::kMarkFrame, core_->opt.machineId, payload.data(), payload.size()),
            Kind::Data, false);
    }

    bool SendBig(const Bytes& payload) override {
        for (size_t at = 0; at < payload.size();) {
            size_t n = std::min(payload.size() - at, wire::kMaxPayload);
            if (!Emit(wire::MakeFrame(wire::kMarkAck, core_->opt.machineId, payload.data() + at, n),
                      Kind::Data, false))
                return false;
            at += n;
        }
        return alive_;
    }

    std::optional<Bytes> RecvBig(size_t length) override {
        // Frames that came together are taken in one read: a PC that writes them at once does
        // not wait for a read and a wake-up per frame. Nothing past the last frame is read.
        const size_t frames = (length + wire::kMaxPayload - 1) / wire::kMaxPayload;
        // The buffer is kept from transfer to transfer: a terminal does not clear its memory for
        // every one, and the link's benchmark would count it.
        const size_t total = length + frames * wire::kFrameOverhead;
        Bytes& in = bigIn_;
        if (in.size() < total) in.resize(total);
        Bytes all;
        all.reserve(length);
        // The frames taken are recorded together: a lock per frame would be counted against the
        // link's benchmark.
        std::vector<size_t> taken;
        size_t have = 0;
        for (size_t got = 0, at = 0; got < length;) {
            const size_t n = std::min(length - got, wire::kMaxPayload);
            const size_t size = n + wire::kFrameOverhead;
            if (have < at + size &&
                !ReadExact(in.data() + have, at + size - have, false, total - have, &have)) {
                core_->RecordFrames(taken);
                return std::nullopt;
            }
            const uint8_t* frame = in.data() + at;
            if (!wire::Checks(frame, size, wire::kMarkAck, core_->opt.machineId)) {
                core_->RecordFrames(taken);
                Reject(size);
                return std::nullopt;
            }
            taken.push_back(n);
            all.insert(all.end(), frame + 4, frame + size - 2);
            got += n;
            at += size;
        }
        core_->RecordFrames(taken);
        if (!alive_) return std::nullopt;
        return all;
    }

    bool AckExt(uint32_t value) override {
        return Emit(wire::MakeStaff(wire::kMarkStaffAck, core_->opt.machineId, value),
                    Kind::StaffAck, true);
    }

    bool NackExt(uint32_t value) override {
        return Emit(wire::MakeStaff(wire::kMarkStaffNack, core_->opt.machineId, value), Kind::Staff,
                    true);
    }

    bool SendDataExt(const Bytes& block) override {
        uint16_t sum = wire::Sum16(block.data(), block.size());
        return Emit(block, Kind::Raw, true) &&
               Emit(wire::MakeStaff(wire::kMarkTrailer, core_->opt.machineId, sum), Kind::Staff,
                    true);
    }

    std::optional<Bytes> RecvDataExt(size_t length) override {
        Bytes block(length);
        uint8_t trailer[wire::kStaffSize];
        if (!ReadExact(block.data(), length, false)) return std::nullopt;
        if (!ReadExact(trailer, sizeof(trailer), false)) return std::nullopt;
        wire::Scramble(block.data(), block.size(), core_->Key());
        wire::Scramble(trailer, sizeof(trailer), core_->Key());
        if (!wire::Checks(trailer, sizeof(trailer), wire::kMarkTrailer, core_->opt.machineId) ||
            platform::GetLe32(trailer + 4) != wire::Sum16(block.data(), block.size())) {
            Reject(length + sizeof(trailer));
            return std::nullopt;
        }
        core_->Record(Event::DataReceived, {}, length);
        return block;
    }

  private:
    Core* ExtendedCommandFor(const uint8_t* raw) const {
        for (Core* c : cores_) {
            uint8_t clear[wire::kStaffSize];
            std::memcpy(clear, raw, sizeof(clear));
            wire::Scramble(clear, sizeof(clear), c->Key());
            if (wire::Checks(clear, wire::kStaffSize, wire::kMarkCommand, c->opt.machineId))
                return c;
        }
        return nullptr;
    }

    Core* CommandFor(const uint8_t* raw) const {
        for (Core* c : cores_)
            if (wire::IsCommand(raw, c->opt.machineId)) return c;
        return nullptr;
    }

    // A serial line outlives a stalled or garbled exchange; only a stop ends it.
    bool Resumes() const { return line_ && !stopped_; }

    // Bytes that are no one's command: every terminal on the link saw them fail, except the
    // wake-up filler, which terminals skip.
    void Unaddressed(const uint8_t* raw, size_t size) {
        if (!(line_ && IsFiller(raw, size))) {
            for (Core* c : cores_) c->Record(Event::BadFrame, {}, size);
        }
        pending_.clear();
        Drain(io_);
    }

    void Dispatch(const Command& cmd) {
        if (Handler h = core_->FindHandler(cmd.extended, cmd.code)) {
            h(*this, cmd);
            return;
        }
        if (cmd.extended) {
            if (cmd.code == kLogin) {
                ExtendedLogin(cmd);
            } else {
                NackExt(cmd.p32);
            }
            return;
        }
        switch (cmd.code) {
            case kProbe:
                Ack(1);
                break;
            case kLogin:
                ClassicLogin(cmd);
                break;
            default:
                Ack(0);
                break;
        }
    }

    void ClassicLogin(const Command& cmd) {
        if (!Ack(1)) return;
        bool ok = cmd.p32 == core_->opt.password;
        core_->Record(ok ? Event::LoginAccepted : Event::LoginRefused, cmd);
        Exe(ok ? 1 : 0, 0);
    }

    void ExtendedLogin(const Command& cmd) {
        if (!AckExt(cmd.p32)) return;
        auto block = RecvDataExt(4);
        if (!block) return;
        bool ok = platform::GetLe32(block->data()) == core_->opt.password;
        core_->Record(ok ? Event::LoginAccepted : Event::LoginRefused, cmd);
        if (ok) {
            AckExt(1);
        } else {
            NackExt(0);
        }
    }

    // A frame that does not check gets no answer; what follows it is stale.
    void Reject(size_t size) {
        core_->Record(Event::BadFrame, {}, size);
        pending_.clear();
        if (io_.fd >= 0) Drain(io_);
    }

    bool Emit(Bytes frame, Kind kind, bool scrambled) {
        if (!alive_) return false;
        FaultSpec fault = core_->NextFault();
        bool refused = false;
        const bool framed = kind != Kind::Raw;
        switch (fault.kind) {
            case Fault::None:
            case Fault::Delay:
                break;
            case Fault::Drop:
                return true;
            case Fault::Close:
                // Frames before this one were sent; this one and the rest never are.
                Flush();
                Hangup();
                return false;
            case Fault::CloseAfter:
                // Held back until the close, which goes out with it.
                if (io_.fd >= 0 && !line_) {
                    const int on = 1;
                    setsockopt(io_.fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
                }
                break;
            case Fault::Refuse:
                if (kind == Kind::Ack) {
                    platform::PutLe16(&frame[4], 0);
                    wire::Seal(frame);
                    refused = true;
                } else if (kind == Kind::StaffAck) {
                    wire::PutMark(frame.data(), wire::kMarkStaffNack);
                    wire::Seal(frame);
                    refused = true;
                }
                break;
            case Fault::Truncate:
                frame.resize(frame.size() / 2);
                break;
            case Fault::WrongSum:
                if (framed) {
                    uint8_t* sum = frame.data() + frame.size() - 2;
                    platform::PutLe16(sum, static_cast<uint16_t>(platform::GetLe16(sum) + 1));
                } else if (!frame.empty()) {
                    // A raw block has no sum of its own; its trailer's stops matching.
                    ++frame.back();
                }
                break;
            case Fault::OtherId:
                if (framed) {
                    platform::PutLe16(&frame[2], static_cast<uint16_t>(core_->opt.machineId + 1));
                    wire::Seal(frame);
                }
                break;
            case Fault::WrongMarker:
                if (framed) std::swap(frame[0], frame[1]);
                break;
        }
        if (scrambled) wire::Scramble(frame.data(), frame.size(), core_->Key());
        if (fault.kind == Fault::Delay) {
            if (!Flush()) return false;
            PauseOn(stopFd_, fault.delayMs);
            out_.insert(out_.end(), frame.begin(), frame.end());
            return Flush();
        }
        out_.insert(out_.end(), frame.begin(), frame.end());
        if (fault.kind == Fault::CloseAfter) {
            Flush();
            Hangup();
            return false;
        }
        // A terminal that refused the command does nothing more for it.
        return (out_.size() < kFlushAt || Flush()) && !refused;
    }

    bool Flush() {
        size_t sent = 0;
        auto deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
        // Written before any wait: a PC's socket nearly always has room, and a wait per
        // answer would be counted against the link in its benchmarks.
        while (alive_ && sent < out_.size()) {
            ssize_t k = io_.Write(out_.data() + sent, out_.size() - sent);
            if (k > 0) {
                sent += static_cast<size_t>(k);
                deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
                continue;
            }
            if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
            pollfd p[2] = {{io_.fd, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
            int r = poll(p, 2, MsLeft(deadline));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            if (p[1].revents) {
                stopped_ = true;
                break;
            }
        }
        bool done = alive_ && sent == out_.size();
        out_.clear();
        if (!done && !line_) Hangup();
        return done;
    }

    // Waiting for the next command has no time limit; anything started must keep moving.
    // With most, reads on past n up to most bytes as far as they are there already, and adds
    // the count read to *added.
    bool ReadExact(uint8_t* p, size_t n, bool awaitCommand, size_t most = 0,
                   size_t* added = nullptr) {
        if (!Flush()) return false;
        most = std::max(most, n);
        size_t got = std::min(pending_.size(), most);
        std::copy_n(pending_.begin(), got, p);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));
        auto deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
        while (got < n) {
            bool unbounded = awaitCommand && got == 0;
            // Within a frame its bytes are mostly there already: read them before waiting.
            if (!unbounded) {
                if (ssize_t k = io_.Read(p + got, most - got); k > 0) {
                    got += static_cast<size_t>(k);
                    deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
                    continue;
                }
            }
            if (unbounded && AwaitAwake(p + got, most - got, got)) {
                deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
                continue;
            }
            int timeout = unbounded ? -1 : MsLeft(deadline);
            if (!unbounded && timeout == 0) break;
            pollfd fds[2] = {{io_.fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            int r = poll(fds, 2, timeout);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) break;
            if (fds[1].revents) {
                stopped_ = true;
                break;
            }
            if (r == 0) continue;
            ssize_t k = io_.Read(p + got, most - got);
            if (k > 0) {
                got += static_cast<size_t>(k);
                deadline = Clock::now() + std::chrono::milliseconds(kIdleMs);
            } else if (line_ && (k == 0 || errno == EIO)) {
                // No PC has the line open just now; wait for one without spinning.
                if (!PauseOn(stopFd_, kRetryStepMs)) {
                    stopped_ = true;
                    break;
                }
            } else if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                break;
            }
        }
        if (added) *added += got;
        if (got >= n) return true;
        if (!line_) Hangup();
        return false;
    }

    // Watches for the next command busily for the core's awake time; true when bytes came.
    bool AwaitAwake(uint8_t* p, size_t room, size_t& got) {
        const int64_t us = core_->awakeUs.load(std::memory_order_relaxed);
        if (us <= 0) return false;
        const auto until = Clock::now() + std::chrono::microseconds(us);
        do {
            if (ssize_t k = io_.Read(p, room); k > 0) {
                got += static_cast<size_t>(k);
                return true;
            }
        } while (Clock::now() < until);
        return false;
    }

    void Hangup() {
        out_.clear();
        // A serial line stays with its owner and is served until stopped.
        if (line_) return;
        alive_ = false;
        if (io_.fd < 0) return;
        // Unread bytes would turn the close into a reset.
        pending_.clear();
        Drain(io_);
        close(io_.fd);
        io_.fd = -1;
        core_->Record(Event::Disconnected);
    }

    std::vector<Core*> cores_;
    Core* core_;  // the terminal the current frame is for
    Io io_;
    int stopFd_;
    bool line_ = false;
    bool stopped_ = false;
    bool alive_ = true;
    Bytes out_;
    Bytes bigIn_;
    Bytes pending_;  // read past a command, handed out first by the next read
};

void Core::Serve(int fd) {
    Link link(*this, Io{fd, false});
    link.Run();
}

void Core::AcceptLoop(int listenFd) {
    for (;;) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || p[1].revents) break;
        if (p[0].revents & (POLLERR | POLLNVAL)) break;
        int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            break;
        }
        if (Admit(fd)) Serve(fd);
    }
    close(listenFd);
}

int Core::Connect(const sockaddr_in& to, int retryMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(retryMs, 0));
    for (;;) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        int r = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (r != 0 && errno == EINPROGRESS) {
            // Bounded even when the PC's backlog is full and the SYN goes unanswered.
            pollfd p[2] = {{fd, POLLOUT, 0}, {wake[0], POLLIN, 0}};
            int left = std::max(MsLeft(deadline), kRetryStepMs);
            if (poll(p, 2, left) > 0 && !p[1].revents) {
                int err = 0;
                socklen_t len = sizeof(err);
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
            }
        }
        if (r == 0) return fd;
        close(fd);
        if (Clock::now() >= deadline || !Pause(kRetryStepMs)) return -1;
    }
}

}  // namespace

struct FakeTerminal::Impl : Core {
    using Core::Core;
};

FakeTerminal::FakeTerminal(Options options) : impl_(std::make_unique<Impl>(options)) {}

FakeTerminal::~FakeTerminal() {
    Stop();
}

uint16_t FakeTerminal::Listen(const std::string& address, uint16_t port) {
    sockaddr_in at;
    if (!LoopbackAddress(address, port, &at)) return 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    socklen_t len = sizeof(at);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        close(fd);
        return 0;
    }
    SetNonBlocking(fd);
    impl_->listenAddress.store(ntohl(at.sin_addr.s_addr));
    impl_->listenPort.store(ntohs(at.sin_port));
    std::lock_guard<std::mutex> lock(impl_->threadsMu);
    impl_->threads.emplace_back([core = impl_.get(), fd] { core->AcceptLoop(fd); });
    return ntohs(at.sin_port);
}

bool FakeTerminal::ConnectTo(const std::string& address, uint16_t port, int retryMs) {
    sockaddr_in to;
    if (!LoopbackAddress(address, port, &to)) return false;
    int fd = impl_->Connect(to, retryMs);
    if (fd < 0) return false;
    if (!impl_->Admit(fd)) return true;
    std::lock_guard<std::mutex> lock(impl_->threadsMu);
    impl_->threads.emplace_back([core = impl_.get(), fd] { core->Serve(fd); });
    return true;
}

bool FakeTerminal::ServeSocket(int fd) {
    if (fd < 0) return false;
    if (!impl_->Admit(fd)) return true;
    std::lock_guard<std::mutex> lock(impl_->threadsMu);
    impl_->threads.emplace_back([core = impl_.get(), fd] { core->Serve(fd); });
    return true;
}

void FakeTerminal::Stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(impl_->threadsMu);
        threads.swap(impl_->threads);
    }
    if (threads.empty()) return;
    char c = 1;
    if (write(impl_->wake[1], &c, 1) < 0) {
        // The pipe is full, so it is readable already.
    }
    for (auto& t : threads) t.join();
    // Ready to listen or connect again.
    while (read(impl_->wake[0], &c, 1) > 0) {
    }
}

void FakeTerminal::SetHandler(uint16_t code, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->handlers[code] = std::move(handler);
}

void FakeTerminal::SetExtHandler(uint16_t code, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->extHandlers[code] = std::move(handler);
}

void FakeTerminal::InjectFault(FaultSpec fault) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->faults.push_back(fault);
}

void FakeTerminal::SetRefuseConnections(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->refuse = on;
}

void FakeTerminal::SetAwake(std::chrono::microseconds awake) {
    impl_->awakeUs.store(awake.count());
}

void FakeTerminal::SetCompanyMark(uint32_t mark) {
    impl_->mark.store(mark);
}

std::vector<Event> FakeTerminal::Events() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->events;
}

void FakeTerminal::ClearEvents() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->events.clear();
}

bool FakeTerminal::WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, timeout, [&] { return pred(impl_->events); });
}

int FakeTerminal::Connections() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->connections;
}

uint16_t FakeTerminal::MachineId() const {
    return impl_->opt.machineId;
}

uint32_t FakeTerminal::ListenAddress() const {
    return impl_->listenAddress.load();
}

uint16_t FakeTerminal::ListenPort() const {
    return impl_->listenPort.load();
}

struct SerialLine::Impl {
    std::vector<Core*> cores;
    int fd;
    int wake[2] = {-1, -1};
    std::thread thread;
};

SerialLine::SerialLine(int fd, const std::vector<FakeTerminal*>& terminals)
    : impl_(std::make_unique<Impl>()) {
    impl_->fd = fd;
    for (FakeTerminal* t : terminals) impl_->cores.push_back(t->impl_.get());
    if (impl_->cores.empty() || pipe2(impl_->wake, O_CLOEXEC) != 0) return;
    SetNonBlocking(fd);
    impl_->thread = std::thread([impl = impl_.get()] {
        Link link(impl->cores, Io{impl->fd, true}, impl->wake[0]);
        link.Run();
    });
}

SerialLine::~SerialLine() {
    Stop();
    for (int fd : impl_->wake) {
        if (fd >= 0) close(fd);
    }
}

void SerialLine::Stop() {
    if (!impl_->thread.joinable()) return;
    char c = 1;
    if (write(impl_->wake[1], &c, 1) < 0) {
        // Only this one byte is ever written.
    }
    impl_->thread.join();
}

Handler Scripted(Script script) {
    // Shared, so that a handler taken out of the table does not copy the payloads.
    return
        [script = std::make_shared<const Script>(std::move(script))](Session& s, const Command&) {
            if (!s.Ack(script->ack) || script->ack != 1) return;
            for (const Phase& phase : script->phases) {
                bool ok = false;
                switch (phase.kind) {
                    case Phase::Exe:
                        ok = s.Exe(phase.result, phase.value);
                        break;
                    case Phase::SendFrame:
                        ok = s.SendFrame(phase.bytes);
                        break;
                    case Phase::SendBig:
                        ok = s.SendBig(phase.bytes);
                        break;
                    case Phase::RecvBig:
                        ok = s.RecvBig(phase.length).has_value();
                        break;
                }
                if (!ok) return;
            }
        };
}

}  // namespace fake
