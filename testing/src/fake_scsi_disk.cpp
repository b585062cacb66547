/*
 * Answers SCSI generic requests in-process by carrying their data over a stream socket to a
 * FakeTerminal. Attach files one end of a socket pair under a device path and gives the other end
 * to the terminal; Send finds that end again through the path behind the caller's descriptor. The
 * device table and the request log share mu_, which is released before any data moves, so a slow
 * transfer holds up only its own device.
 */
#include "testing/fake_scsi_disk.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/steady_clock.h"

namespace fake {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kVendorCommand = 0xEF;
constexpr uint8_t kToTerminal = 0xFE;
constexpr uint8_t kFromTerminal = 0xFF;
constexpr unsigned char kCheckCondition = 0x02;
constexpr unsigned short kHostTimeOut = 0x03;  // DID_TIME_OUT

// Table keys need symlinks and dots resolved, because PathOf yields the kernel's resolved path and
// Send compares the two as plain strings.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

std::string PathOf(int fd) {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : p.string();
}

// Moves n bytes through the socket before the deadline; the count that moved.
template <typename Call>
size_t Move(int fd, short events, size_t n, Clock::time_point deadline, Call call) {
    size_t done = 0;
    while (done < n) {
        // Tried before any wait or deadline check, so even a timeout of 0 moves what is ready.
        const ssize_t k = call(done);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        // A closed peer or a hard error ends the transfer early; the caller learns of it only from
        // the short count.
        if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        const int64_t left = platform::MsLeft(deadline);
        if (left == 0) break;
        pollfd p{fd, events, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    }
    return done;
}

}  // namespace

// The disk's end of a socket pair whose other end the terminal serves.
struct FakeScsiDisk::Device {
    ~Device() {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    std::mutex mu;  // one request at a time, as on the bus
};

FakeScsiDisk::FakeScsiDisk() = default;
FakeScsiDisk::~FakeScsiDisk() = default;

bool FakeScsiDisk::Attach(const std::string& path, FakeTerminal& terminal) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
    auto device = std::make_shared<Device>();
    // The device owns this end from here on, so the early return below closes it too.
    device->fd = fds[0];
    if (!terminal.ServeSocket(fds[1])) return false;
    std::lock_guard<std::mutex> lock(mu_);
    // Attaching a path again replaces its device; a Send under way keeps the old one open through
    // its own shared_ptr.
    devices_[Canonical(path)] = device;
    return true;
}

bool FakeScsiDisk::Send(int fd, sg_io_hdr_t& request) {
    const std::string path = PathOf(fd);
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Logged before any check, so refused requests show up in Requests() too.
        ScsiRecord record{path, {}, request.dxfer_direction, request.dxfer_len, request.timeout};
        if (request.cmdp) record.cdb.assign(request.cmdp, request.cmdp + request.cmd_len);
        requests_.push_back(std::move(record));
        if (auto it = devices_.find(path); it != devices_.end()) device = it->second;
    }
    if (!device || request.interface_id != 'S') {
        errno = ENOTTY;
        return false;
    }
    std::lock_guard<std::mutex> lock(device->mu);
    request.status = 0;
    request.masked_status = 0;
    request.host_status = 0;
    request.driver_status = 0;
    request.resid = 0;
    request.info = SG_INFO_OK;

    const uint8_t* cdb = request.cmdp;
    const bool write = request.dxfer_direction == SG_DXFER_TO_DEV;
    const bool read = request.dxfer_direction == SG_DXFER_FROM_DEV;
    const bool valid = cdb && request.cmd_len == 10 && cdb[0] == kVendorCommand &&
                       ((write && cdb[1] == kToTerminal) || (read && cdb[1] == kFromTerminal));
    if (!valid) {
        // A refused command still counts as a completed call: the result is true and the status
        // carries the failure. The masked form is shifted right by one, 0x02 becoming 1.
        request.status = kCheckCondition;
        request.masked_status = kCheckCondition >> 1;
        request.info = SG_INFO_CHECK;
        return true;
    }
    auto* data = static_cast<uint8_t*>(request.dxferp);
    const size_t n = request.dxfer_len;
    const auto deadline = Clock::now() + std::chrono::milliseconds(request.timeout);
    const int dfd = device->fd;
    const size_t moved =
        write ? Move(dfd, POLLOUT, n, deadline,
                     [&](size_t at) { return ::send(dfd, data + at, n - at, MSG_NOSIGNAL); })
              : Move(dfd, POLLIN, n, deadline,
                     [&](size_t at) { return ::recv(dfd, data + at, n - at, 0); });
    // With 512 bytes asked and 100 moved, resid is 412. A peer that hung up is reported as a
    // timeout as well.
    if (moved < n) {
        request.host_status = kHostTimeOut;
        request.resid = static_cast<int>(n - moved);
        request.info = SG_INFO_CHECK;
    }
    return true;
}

std::vector<ScsiRecord> FakeScsiDisk::Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

}  // namespace fake
