// Quick-configuration tool costs, measured in one run and printed as ratios:
//   wave upload  8 MiB in 64 KiB segments through WriteWavResource, against the same segments
//                moved with SendBigDataX + RecExeResultX by hand; target at most 1.1
//   search CPU   CPU time of the searching thread over a 2000 ms search of a silent
//                responder, as a share of wall time; target at most 0.02
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "device_setter.h"
#include "lan_search.h"
#include "qzpccomm.h"
#include "testing/fake_device.h"
#include "testing/fake_quick_settings.h"
#include "testing/fake_terminal.h"
#include "testing/lan_responder.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kWaveBytes = 8u << 20;
constexpr uint32_t kSegment = 64u << 10;
constexpr int kRounds = 3;

// This clock advances only while the calling thread runs, so time spent blocked in a wait adds
// nothing, and neither does work done on other threads.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The same wire sequence as the upload, with the bytes already in memory.
bool ByHand(const std::vector<uint8_t>& bytes, uint16_t port) {
    EndX();
    SetMachineIDX(1);
    if (!StartTcpX(kLoopback, port, 0, 1, 0)) return false;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    uint16_t result = 0;
    uint32_t segment = 0;
    // The && chain fixes the wire order: command, then the total size as four bytes, then the
    // reply. A zero segment in the reply counts as failure, because the loop below steps by it and
    // would never advance.
    bool ok = SendCommandX(zentrim::kCommandWaveResource, 0, 0, 5000) && SendDataX(&size, 4) &&
              RecExeResultX(&result, &segment, 5000) && result && segment;
    // Each segment waits for its result before the next is sent. With 8 MiB and 64 KiB segments
    // that is 128 passes, the last at offset 8323072; a size that is not a multiple ends in a
    // shorter count.
    for (uint32_t offset = 0; ok && offset < size; offset += segment) {
        const uint32_t count = std::min(segment, size - offset);
        uint32_t value = 0;
        ok = SendBigDataX(bytes.data() + offset, count) && RecExeResultX(&result, &value, 5000) &&
             result;
    }
    EndX();
    return ok;
}

}  // namespace

int main() {
    fake::FakeTerminal terminal;
    fake::FakeDevice device(terminal);
    fake::FakeQuickSettings settings(terminal, device);
    settings.SetSegmentSize(kSegment);
    const uint16_t port = terminal.Listen("127.0.0.1");
    // mkdtemp writes the final name over the X characters, so this must be a writable array, and
    // path can be built only after the call.
    char dir[] = "/tmp/zentrim_bench_XXXXXX";
    if (!port || !::mkdtemp(dir)) return 1;

    std::vector<uint8_t> bytes(kWaveBytes);
    // The cast keeps the low byte, so the pattern repeats every 256 bytes: i = 37 gives 259,
    // stored as 3.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    bytes[0] = 'S', bytes[1] = 'E', bytes[2] = 'R', bytes[3] = 'W';
    const std::string path = std::string(dir) + "/wave.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first upload opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    zentrim::CDeviceSetter setter;
    setter.Init(nullptr, 1, kLoopback, port);
    bool moved = true;
    const bench::Paired upload = bench::RunPaired(
        kRounds,
        [&] {
            const auto start = Clock::now();
            std::string status;
            // The call stands left of && so that it runs even after an earlier failure, while
            // moved, once false, stays false.
            moved = setter.WriteWavResource(path, status, nullptr) && moved;
            return Seconds(start);
        },
        [&] {
            const auto start = Clock::now();
            moved = ByHand(bytes, port) && moved;
            return Seconds(start);
        });
    // One failed round on either side drops the whole comparison, since a transfer cut short has
    // no meaningful time.
    if (!moved) return 1;
    ::unlink(path.c_str());
    ::rmdir(dir);
    std::printf(
        "baseline: the same 64 KiB segments moved with SendBigDataX + RecExeResultX by hand\n");
    std::printf("wave upload 8 MiB: tool %.3f s, by hand %.3f s (best rounds); ",
                upload.BestMeasured(), upload.BestBaseline());
    bench::PrintRatio(upload);
    std::printf("; target <= 1.1)\n");

    fake::LanResponder responder;
    responder.SetSilent(true);
    const uint16_t lanPort = responder.Start();
    if (!lanPort) return 1;
    const zentrim::LanTargets targets{{kLoopback}, kLoopback, lanPort};
    const double cpu0 = ThreadCpuSeconds();
    const auto start = Clock::now();
    zentrim::SearchDevices(targets, 2000, [](const auto&) {});
    // Wall time is read before CPU time, and cpu0 was taken before start, so the CPU span encloses
    // the wall span and the share can only err upward. At 2 s of wall time, the 0.02 target allows
    // 0.04 s of CPU.
    const double wall = Seconds(start), cpu = ThreadCpuSeconds() - cpu0;
    std::printf("search 2000 ms: cpu %.4f s of %.3f s wall, share %.4f (target <= 0.02)\n", cpu,
                wall, cpu / wall);
    return 0;
}
