// Serial backend of a link: one port over termios, the line driver keyed with DTR around each
// write.
#include "serial_transport.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "comm_base.h"
#include "exchange_deadline.h"
#include "platform/serial_port.h"
#include "settings.h"
#include "trace.h"

namespace qz {

namespace {

// The gap the terminals expect after a read and between the purge and a write.
constexpr auto kLinePause = std::chrono::milliseconds(10);
constexpr int kWakeUpTimeoutMs = 5000;
constexpr uint8_t kWakeUpByte = 0xCC;

bool WouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

// Waits for the event at most ms. False on a poll error, or when the device has hung up:
// a hung-up port would otherwise wake the loop at once, over and over.
bool WaitFor(int fd, short events, int64_t ms) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(ms));
    if (r < 0) return errno == EINTR;
    return !(p.revents & (POLLERR | POLLHUP | POLLNVAL)) || (p.revents & events);
}

// Moves up to length bytes with one call per turn and waits with poll() for the rest of the
// idle time in between; ends when all moved, on a port error, on the idle time-out, or when
// the callback asks to stop.
template <typename Call>
uint32_t Transfer(CCommBase& link, int fd, short events, uint32_t length, int timeoutMs,
                  Call call) {
    using Clock = std::chrono::steady_clock;
    const auto idle = std::chrono::milliseconds(timeoutMs);
    uint32_t moved = 0;
    auto deadline = Clock::now() + idle;
    while (moved < length) {
        const ssize_t r = call(moved);
        if (r > 0) {
            moved += static_cast<uint32_t>(r);
            deadline = Clock::now() + idle;
            if (!link.ReportProgress(moved, length)) break;
            continue;
        }
        if (r < 0 && !WouldBlock(errno)) break;
        const int64_t left = MsLeft(deadline);
        if (left <= 0) break;
        // One slice at a time: a quiet slice is progress reported too, so that the host runs
        // its window events and may cancel.
        const int64_t slice = std::min<int64_t>(left, kWaitSliceMs);
        if (!WaitFor(fd, events, slice)) break;
        if (slice < left && !link.ReportProgress(moved, length)) break;
    }
    return moved;
}

// The port's device opened, or -1.
int OpenPort(int port) {
    const std::string path = SerialDevicePath(port);
    const int fd = path.empty() ? -1 : platform::OpenSerialDevice(path.c_str());
    if (fd < 0)
        LinkTrace("serial: COM%d (%s) cannot be opened: %s\r\n", port, path.c_str(),
                  std::strerror(errno));
    return fd;
}

}  // namespace

int OpenSerial(CCommBase& link, int port, int baud, OpenStep* failed) {
    OpenStep ignored;
    if (!failed) failed = &ignored;
    link.Close();
    const int fd = OpenPort(port);
    if (fd < 0) {
        *failed = OpenStep::PortOpen;
        return 0;
    }
    SerialTransport& serial = link.Use<SerialTransport>();
    serial.Remember(port, baud);
    return serial.Start(fd, failed);
}

int SerialTransport::Start(int fd, OpenStep* failed) {
    Close();
    fd_ = fd;
    modemRefusalTraced_ = false;
    platform::PurgeSerial(fd);
    if (!platform::ConfigureSerial(fd, baudRate_)) {
        LinkTrace("serial: COM%d refuses %d baud 8N1: %s\r\n", portNumber_, baudRate_,
                  std::strerror(errno));
        Close();
        if (failed) *failed = OpenStep::PortSettings;
        return 0;
    }
    SetLine(TIOCM_RTS, true);
    SetLine(TIOCM_DTR, false);
    return 1;
}

void SerialTransport::SetLine(int line, bool on) {
    if (platform::CurrentModemLines().Set(fd_, line, on) || modemRefusalTraced_) return;
    // A pseudo-terminal or an adapter without modem lines: the bytes still go.
    modemRefusalTraced_ = true;
    LinkTrace("serial: COM%d does not take modem-line control: %s\r\n", portNumber_,
              std::strerror(errno));
}

uint32_t SerialTransport::Read(void* buffer, uint32_t length, int timeoutMs) {
    auto* p = static_cast<uint8_t*>(buffer);
    const uint32_t moved = Transfer(link_, fd_, POLLIN, length, timeoutMs,
                                    [&](uint32_t at) { return ::read(fd_, p + at, length - at); });
    std::this_thread::sleep_for(kLinePause);
    return moved;
}

uint32_t SerialTransport::Write(const void* data, uint32_t length, int timeoutMs) {
    const auto* p = static_cast<const uint8_t*>(data);
    SetLine(TIOCM_DTR, true);
    // A reply still on its way from an earlier exchange must not be read as this one's. Output
    // is left alone: the last write has drained, and on some devices a purge of it would
    // still catch that write's tail on its way out.
    platform::PurgeSerialInput(fd_);
    std::this_thread::sleep_for(kLinePause);
    const uint32_t moved = Transfer(link_, fd_, POLLOUT, length, timeoutMs,
                                    [&](uint32_t at) { return ::write(fd_, p + at, length - at); });
    // The line driver stays keyed until the last byte has left the port.
    if (moved) platform::DrainSerial(fd_);
    SetLine(TIOCM_DTR, false);
    return moved;
}

void SerialTransport::WakeUp() {
    if (fd_ < 0) return;
    const int count = std::max(baudRate_ / 9600 * 100, 100);
    const std::vector<uint8_t> filler(static_cast<size_t>(count) * 4, kWakeUpByte);
    Write(filler.data(), static_cast<uint32_t>(filler.size()), kWakeUpTimeoutMs);
}

int SerialTransport::Reopen() {
    // The stored port, read and never written again: other threads match it under the
    // registry's lock while this one reopens without it.
    Close();
    const int fd = OpenPort(portNumber_);
    return fd >= 0 ? Start(fd, nullptr) : 0;
}

void SerialTransport::Close() {
    if (fd_ < 0) return;
    SetLine(TIOCM_RTS, false);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace qz
