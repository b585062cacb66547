/*
 * Opens, locks and configures serial devices for raw 8-bit traffic without flow control, and
 * provides the object that switches modem lines. A descriptor from OpenSerialDevice goes to
 * ConfigureSerial, which sets rates with a termios code through termios and others through
 * SetCustomBaud. The modem-line object can be replaced for the whole process; a null pointer
 * selects the ioctl one.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "serial_custom_baud.h"

namespace platform {

namespace {

class SystemLines final : public ModemLines {
  public:
    bool Set(int fd, int line, bool on) override {
        // Both requests touch only the bits given in line and leave the other modem lines as they
        // are.
        return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
    }
};

// Not owned: an object set here must outlive its use.
std::atomic<ModemLines*> g_lines{nullptr};

struct Rate {
    int baud;
    speed_t code;
};
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool StandardRate(int baud, speed_t* code) {
    for (const Rate& r : kRates) {
        if (r.baud == baud) {
            *code = r.code;
            return true;
        }
    }
    return false;
}

}  // namespace

ModemLines& SystemModemLines() {
    static SystemLines lines;
    return lines;
}

void SetModemLines(ModemLines* lines) {
    g_lines.store(lines);
}

ModemLines& CurrentModemLines() {
    ModemLines* lines = g_lines.load();
    return lines ? *lines : SystemModemLines();
}

int OpenSerialDevice(const char* path) {
    // O_NOCTTY keeps the port from becoming the controlling terminal; O_NONBLOCK keeps the open
    // from waiting for a carrier.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Two links on one port would steal each other's bytes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, and the caller needs the reason the lock failed.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool ConfigureSerial(int fd, int baud) {
    if (baud <= 0) return false;
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    // With HUPCL cleared, the last close does not drop the modem lines.
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_iflag |= IGNBRK;
    // The link waits with poll(); a read takes what is there and returns.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t code;
    // code is set only for a rate in the table; the test of standard below keeps it from being
    // read otherwise.
    const bool standard = StandardRate(baud, &code);
    if (standard && (::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0)) return false;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // Has to follow tcsetattr, which writes the old speed still held in t. A rate such as 250000
    // takes this way.
    return standard || SetCustomBaud(fd, baud);
}

bool PurgeSerial(int fd) {
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

bool PurgeSerialInput(int fd) {
    return ::tcflush(fd, TCIFLUSH) == 0;
}

bool DrainSerial(int fd) {
    for (;;) {
        if (::tcdrain(fd) == 0) return true;
        // A signal can interrupt the wait, which then starts again; other errors end it.
        if (errno != EINTR) return false;
    }
}

int SerialBaud(int fd) {
    return ReadBaud(fd);
}

}  // namespace platform
