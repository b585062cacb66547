// One 2864-byte enrolment record sent to a terminal over a serial line at 115200 baud, against
// the line time: the transport's fixed 10 ms pauses (after the purge of each write, after
// each read) plus 10 bits per byte. A pseudo-terminal does not pace bytes, so the byte time is
// added to the measured time; the ratio shows what the transport costs beyond its pauses.
// Target: at most 1.10.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qzpccomm.h"
#include "testing/fake_terminal.h"
#include "timing.h"

namespace {

using bench::Clock;
using fake::Phase;

constexpr int kPort = 1;
constexpr int kBaud = 115200;
constexpr size_t kRecord = 2864;
constexpr uint16_t kCmdEnrol = 0x40;
constexpr double kPauseMs = 10.0;
constexpr double kBitsPerByte = 10.0;
constexpr int kRounds = 5;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The pause as this machine sleeps it.
double MeasuredPauseMs() {
    double best = 1e9;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        best = std::min(best, Ms(start));
    }
    return best;
}

}  // namespace

int main() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const std::string slave = ::ptsname(master);
    const int keeper = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    ::tcgetattr(keeper, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(keeper, TCSANOW, &t);
    ::setenv(("QZ_LINK_COM" + std::to_string(kPort)).c_str(), slave.c_str(), 1);

    fake::FakeTerminal terminal(fake::Options{1, 0, 0, false});
    terminal.SetHandler(
        kCmdEnrol,
        fake::Scripted(
            {1, {Phase{Phase::RecvBig, 0, 0, {}, kRecord}, Phase{Phase::Exe, 1, 0, {}, 0}}}));
    fake::SerialLine line(master, {&terminal});

    std::vector<uint8_t> record(kRecord);
    for (size_t i = 0; i < kRecord; ++i) record[i] = static_cast<uint8_t>(i * 5);
    double best = 1e9;
    bool ok = true;
    speed_t speed = 0;
    std::thread([&] {
        SetTranseiveCallback(nullptr);
        SetMachineIDX(1);
        ok = StartComX(kPort, kBaud) == 1;
        termios now{};
        ::tcgetattr(keeper, &now);
        speed = ::cfgetospeed(&now);
        for (int round = 0; ok && round < kRounds; ++round) {
            uint16_t result = 0;
            uint32_t value = 0;
            const auto start = Clock::now();
            ok = SendCommandX(kCmdEnrol, 0, 0, 5000) && SendBigDataX(record.data(), kRecord) &&
                 RecExeResultX(&result, &value, 5000) && result == 1;
            best = std::min(best, Ms(start));
        }
        EndX();
    }).join();
    line.Stop();
    ::close(keeper);
    ::close(master);
    if (!ok || speed != B115200) {
        std::fprintf(stderr, "serial exchange failed\n");
        return 1;
    }

    // Calls per record, from what the terminal saw and sent: the command and each data frame
    // are one write; the acknowledgement and the result one read each.
    const auto events = terminal.Events();
    const auto count = [&](fake::Event::Kind k) {
        return std::count_if(events.begin(), events.end(),
                             [&](const fake::Event& e) { return e.kind == k; });
    };
    const double writes = static_cast<double>(count(fake::Event::CommandReceived) +
                                              count(fake::Event::DataReceived)) /
                          kRounds;
    const double reads = 2;
    const size_t frames = (kRecord + 1019) / 1020;
    const double bytes = 16 + 8 + kRecord + 6.0 * frames + 14;
    const double byteMs = bytes * kBitsPerByte * 1000.0 / kBaud;
    const double pauseMs = MeasuredPauseMs();
    const double lineMs = (writes + reads) * kPauseMs + byteMs;
    const double lineMeasuredMs = (writes + reads) * pauseMs + byteMs;
    const double ratio = (best + byteMs) / lineMs;

    std::printf(
        "baseline: the line time, the transport's fixed pauses plus 10 bits per byte at the "
        "line's speed\n");
    std::printf("serial enrolment record, %zu bytes at %d baud (line set to B115200)\n", kRecord,
                kBaud);
    std::printf("  calls          %.0f writes, %.0f reads, %.0f bytes on the line\n", writes, reads,
                bytes);
    std::printf("  pauses         %.0f x %.1f ms (measured sleep %.2f ms)\n", writes + reads,
                kPauseMs, pauseMs);
    std::printf("  line time      %.1f ms (%.1f ms pauses + %.1f ms bytes)\n", lineMs,
                (writes + reads) * kPauseMs, byteMs);
    std::printf("  measured       %.1f ms over the pseudo-terminal, best of %d\n", best, kRounds);
    std::printf("  ratio          %.3f  (measured + byte time) / line time, target <= 1.10\n",
                ratio);
    std::printf("  ratio, sleeps  %.3f  against the pauses as this machine sleeps them\n",
                (best + byteMs) / lineMeasuredMs);
    return ratio <= 1.10 ? 0 : 2;
}
