// Initial-setting tool costs, measured in one run and printed as ratios:
//   firmware  a 4 MiB sector firmware in 65,536-byte segments through the upgrade (file read and
//             checked), against the same wire sequence by hand from memory, its segments moved
//             with SendBigDataX + RecExeResultX; target at most 1.1
//   splash    encoding and compressing a 320 x 240 BMP, against lzo1x_1_compress of its four
//             blocks alone; target at most 1.3
//   marked    a marked firmware file of 2.5 GiB (sparse) under a 3 GiB address-space limit, the
//             terminal refusing its 200th segment: the tool stays up, and the longest time
//             between two turns of the window (the upgrade's polls, from its start to its end)
//             is at most 100 ms
#include <lzo/lzo1x.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "firmware_upgrade.h"
#include "splash_codec.h"
#include "terminal_ops.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"
#include "testing/fake_terminal.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kFirmwareBytes = 4u << 20;
constexpr uint32_t kSegment = 65536;
constexpr int32_t kSectorType = 0x65010001;
constexpr int kFirmwareRounds = 15;
// One upgrade over loopback takes a few ms, too short a round for a steady ratio on a busy
// machine: each round moves the firmware this many times a side.
constexpr int kFirmwareRepeats = 10;
constexpr int kSplashRounds = 15;
constexpr int kSplashRepeats = 100;
constexpr int kTexturedRows = 40;

// Keeps the measured work from being optimised away.
volatile size_t g_sink = 0;

class QuietView : public vmset::OperationView {
  public:
    void Status(const QString&) override {}
    void Progress(int) override {}
    void Poll() override {}
};

class NoWait : public vmset::WaitClock {
  public:
    int64_t NowMs() override { return 0; }
    void Sleep(int) override {}
};

bool Connect(uint16_t port) {
    CVMSetProfile p;
    p.ip_address = kLoopback;
    p.tcp_port = port;
    return vmset::ConnectTerminal(vmset::Qzpccomm(), p) == 1;
}

// The sector upgrade's wire sequence (type query, announcement, segments), with the bytes
// already in memory.
bool ByHand(const QByteArray& image, uint16_t port) {
    const vmset::QzpccommApi& api = vmset::Qzpccomm();
    if (!Connect(port)) return false;
    const uint32_t size = static_cast<uint32_t>(image.size());
    uint16_t result = 0;
    uint32_t value = 0, segment = 0;
    bool ok = api.SendCommandX(0x0117, 100, 0, 5000) && api.RecExeResultX(&result, &value, 5000) &&
              result && api.SendCommandX(0x0501, 0, 0, 5000) && api.SendDataX(&size, 4) &&
              api.RecExeResultX(&result, &value, 5000) && result &&
              api.RecDataX(&segment, 4, 5000) && segment;
    for (uint32_t offset = 0; ok && offset < size; offset += segment) {
        const uint32_t count = std::min(segment, size - offset);
        ok = api.SendBigDataX(image.constData() + offset, count) &&
             api.RecExeResultX(&result, &value, 5000) && result;
    }
    api.EndX();
    return ok;
}

QByteArray Picture320x240() {
    const int stride = 960;
    QByteArray b(54 + stride * 240, '\0');
    const auto put32 = [&b](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 320);
    put32(22, 240);
    b[26] = 1, b[28] = 24;
    // A start-up picture: a photo-like band of fine texture over soft gradients, with a few
    // hard-edged shapes; it compresses to about two thirds of the 64 KB limit.
    uint32_t seed = 12345;
    const auto texture = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>(seed >> 27);  // 0..31
    };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            char* p = b.data() + 54 + y * stride + 3 * x;
            const bool shape = ((x / 40 + y / 30) % 5 == 0);
            const int grain = y >= 80 && y < 80 + kTexturedRows ? texture() : 0;
            p[0] = static_cast<char>(shape ? 0x20 : x * 200 / 319 + grain);
            p[1] = static_cast<char>(shape ? 0xC0 : y * 200 / 239 + grain);
            p[2] = static_cast<char>(shape ? 0x40 : 0x80 + grain);
        }
    return b;
}

// The longest time between two polls, the first counted from the start.
class GapView : public vmset::OperationView {
  public:
    void Status(const QString&) override {}
    void Progress(int) override {}
    void Poll() override {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    }
    Clock::time_point last = Clock::now();
    double longest = 0;
};

double PeakMegabytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void LargeMarkedFirmware(fake::FakeDevice& device, fake::FakeMedia& media, uint16_t port) {
    constexpr qint64 kPayload = qint64{5} << 29;
    constexpr size_t kRefusedAt = 200;
    const QString file = QString("/tmp/vmset_bench_marked_%1.bin").arg(::getpid());
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::fromHex("57460060")) != 4 ||
            !f.resize(kPayload + 4)) {
            std::printf("marked 2.5 GiB   no sparse file could be made\n");
            return;
        }
    }
    device.SetInfo(100, 6000);
    media.SetFirmwareResult(kRefusedAt, 0);
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    const rlimit limit{rlim_t{3} << 30, before.rlim_max};
    const bool limited = setrlimit(RLIMIT_AS, &limit) == 0;
    GapView view;
    NoWait clock;
    int result = -1;
    const char* ended = "returned";
    try {
        vmset::FirmwareContext c{vmset::Qzpccomm(), view, clock, {}, {}};
        view.last = Clock::now();
        result = Connect(port) ? vmset::DoFWUpgrade(c, file, 0) : -2;
        view.Poll();
    } catch (const std::bad_alloc&) {
        ended = "ENDED WITH std::bad_alloc";
    }
    vmset::Qzpccomm().EndX();
    setrlimit(RLIMIT_AS, &before);
    QFile::remove(file);
    const size_t sent = media.FirmwarePieces().size();
    const double gap_ms = view.longest * 1e3;
    std::printf(
        "marked 2.5 GiB   under %s: %s %d after %zu segments of %u bytes (the terminal refused "
        "segment %zu); longest time between the window's turns %.1f ms, peak resident memory "
        "%.0f MB; target <= 100 ms -- %s\n",
        limited ? "a 3 GiB address-space limit" : "NO address-space limit", ended, result, sent,
        kSegment, kRefusedAt, gap_ms, PeakMegabytes(),
        result == 0 && sent == kRefusedAt && gap_ms <= 100 ? "met" : "MISSED");
}

}  // namespace

int main() {
    // Firmware.
    fake::FakeTerminal terminal{fake::Options{1, 0}};
    fake::FakeDevice device(terminal);
    fake::FakeMedia media(terminal, device);
    device.SetInfo(100, kSectorType);
    media.SetPieceSize(kSegment);
    const uint16_t port = terminal.Listen("127.0.0.1");

    QByteArray image(kFirmwareBytes, '\0');
    for (uint32_t i = 0; i < kFirmwareBytes; ++i) image[i] = static_cast<char>(i * 7 >> 3);
    const uint8_t header[16] = {0x57, 0x42, 0x5A, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x65};
    std::copy(std::begin(header), std::end(header), image.begin());
    const QString file = QString("/tmp/vmset_bench_%1.bin").arg(::getpid());
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size()) return 1;
    }
    QuietView view;
    NoWait clock;
    // Each round's pair runs back to back, so its ratio holds up while the machine's load
    // drifts.
    int status = 0;
    const bench::Paired firmware = bench::RunPaired(
        kFirmwareRounds,
        [&] {
            double seconds = 0;
            for (int r = 0; r < kFirmwareRepeats && !status; ++r) {
                const auto start = Clock::now();
                vmset::FirmwareContext c{vmset::Qzpccomm(), view, clock, {}, {}};
                if (!Connect(port) || !vmset::DoFWUpgrade(c, file, 0)) status = 1;
                vmset::Qzpccomm().EndX();
                seconds += Seconds(start);
                // Checked outside the timing: the copy of what the terminal kept is the bench's
                // own.
                if (media.FirmwarePieces().size() != kFirmwareBytes / kSegment) status = 1;
            }
            return seconds;
        },
        [&] {
            const auto start = Clock::now();
            for (int r = 0; r < kFirmwareRepeats && !status; ++r)
                if (!ByHand(image, port)) status = 1;
            return Seconds(start);
        });
    QFile::remove(file);
    if (status) {
        std::fprintf(stderr, "firmware transfer failed\n");
        return status;
    }

    // Splash.
    const QByteArray bmp = Picture320x240();
    QByteArray encoded;
    if (vmset::_encodeBMP24to16(bmp, encoded) != 0 || lzo_init() != LZO_E_OK) return 1;
    std::vector<unsigned char> blocks(4 * vmset::kSplashBlockBytes, 0);
    std::copy(encoded.begin() + vmset::kSplashHeaderBytes, encoded.end(), blocks.begin());
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    std::vector<unsigned char> out(vmset::kSplashBlockBytes * 2);
    QByteArray sample;
    vmset::qzcompress_splash(encoded.constData() + vmset::kSplashHeaderBytes,
                             static_cast<int>(encoded.size()) - vmset::kSplashHeaderBytes, sample);
    size_t sink = 0;
    bench::Paired splash;
    for (int round = 0; round < kSplashRounds; ++round) {
        auto start = Clock::now();
        for (int r = 0; r < kSplashRepeats; ++r) {
            QByteArray e, compressed;
            vmset::_encodeBMP24to16(bmp, e);
            vmset::qzcompress_splash(e.constData() + vmset::kSplashHeaderBytes,
                                     static_cast<int>(e.size()) - vmset::kSplashHeaderBytes,
                                     compressed);
            sink += static_cast<size_t>(compressed.size());
        }
        const double this_whole = Seconds(start);
        start = Clock::now();
        for (int r = 0; r < kSplashRepeats; ++r)
            for (int b = 0; b < 4; ++b) {
                lzo_uint size = 0;
                lzo1x_1_compress(blocks.data() + b * vmset::kSplashBlockBytes,
                                 vmset::kSplashBlockBytes, out.data(), &size, work.data());
                sink += size;
            }
        const double this_lzo = Seconds(start);
        splash.Add(this_whole, this_lzo);
    }

    std::printf(
        "baseline: the same wire sequence by hand from memory, each segment moved with "
        "SendBigDataX + RecExeResultX\n");
    std::printf(
        "firmware 4 MiB   upgrade %.1f MB/s, by hand %.1f MB/s (best rounds of %d a side); ",
        kFirmwareRepeats * kFirmwareBytes / firmware.BestMeasured() / 1e6,
        kFirmwareRepeats * kFirmwareBytes / firmware.BestBaseline() / 1e6, kFirmwareRepeats);
    bench::PrintRatio(firmware);
    std::printf("; target <= 1.1)\n");
    std::printf("baseline: lzo1x_1_compress of the picture's four blocks alone\n");
    std::printf(
        "splash 320x240   encode+compress %.3f ms, lzo1x_1 of 4 blocks %.3f ms (best rounds); "
        "%d bytes compressed; ",
        splash.BestMeasured() / kSplashRepeats * 1e3, splash.BestBaseline() / kSplashRepeats * 1e3,
        static_cast<int>(sample.size()));
    bench::PrintRatio(splash);
    std::printf("; target <= 1.3)\n");
    LargeMarkedFirmware(device, media, port);
    g_sink = sink;
    return 0;
}
