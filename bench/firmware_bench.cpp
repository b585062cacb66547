// A firmware upgrade through the SDK (an 8 MiB sector image in 65,536-byte sectors, read
// from a file, one result per sector) against the link's SendBigDataX moving the same bytes
// in one call, both to the fake terminal on loopback.
// Target: the upgrade takes at most 1.25 times the time of the single transfer.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "testing/fake_device.h"
#include "testing/fake_media.h"
#include "testing/fake_terminal.h"
#include "timing.h"
#include "trv9qcom.h"
#include "trv9qpcdll.h"

namespace {

using bench::Clock;
using bench::Seconds;
using fake::Bytes;

constexpr uint32_t kImageBytes = 8u << 20;
constexpr uint32_t kSector = 65536;
constexpr int32_t kSectorType = 0x65010001;
constexpr int kRounds = 9;

}  // namespace

int main() {
    fake::FakeTerminal terminal{fake::Options{1, 0}};
    fake::FakeDevice device(terminal);
    fake::FakeMedia media(terminal, device);
    device.SetInfo(100, kSectorType);
    media.SetPieceSize(kSector);
    const uint16_t port = terminal.Listen("127.0.0.1");
    // The same bytes in one bulk transfer, kept as the upgrade keeps its sectors.
    Bytes kept;
    terminal.SetHandler(0x7C, [&](fake::Session& s, const fake::Command&) {
        if (!s.Ack()) return;
        auto all = s.RecvBig(kImageBytes);
        if (!all) return;
        kept = *all;
        s.Exe(1, 0);
    });

    Bytes image(kImageBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 >> 3);
    const uint8_t header[16] = {0x57, 0x42, 0x5A, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x65};
    std::copy(std::begin(header), std::end(header), image.begin());
    const std::string file = "/tmp/firmware_bench_" + std::to_string(::getpid()) + ".bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    const std::u16string path16(file.begin(), file.end());

    BSTR address = PortoraAllocString(u"127.0.0.1", 9);
    const bool connected = _ConnectTcpip(1, address, port, 0);
    PortoraFreeString(address);
    if (!connected) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    BSTR path = PortoraAllocString(path16.data(), static_cast<uint32_t>(path16.size()));
    double upgrade = 1e9, single = 1e9;
    int status = 0;
    for (int round = 0; round < kRounds && !status; ++round) {
        auto start = Clock::now();
        if (!_FirmwareUpgrade(1, path, nullptr, 0) || media.FirmwarePieces().size() != 128)
            status = 1;
        upgrade = std::min(upgrade, Seconds(start));

        start = Clock::now();
        SetMachineIDX(1);
        if (!SendCommandX(0x7C, 0, 0) || !SendBigDataX(image.data(), kImageBytes) ||
            !RecExeResultX(nullptr, nullptr))
            status = 1;
        single = std::min(single, Seconds(start));
    }
    PortoraFreeString(path);
    _Disconnect(1);
    std::remove(file.c_str());
    if (status) {
        std::fprintf(stderr, "transfer failed\n");
        return status;
    }
    std::printf(
        "firmware 8 MiB   upgrade %.1f MB/s, single SendBigDataX %.1f MB/s, ratio %.2f "
        "(target <= 1.25)\n",
        kImageBytes / upgrade / 1e6, kImageBytes / single / 1e6, upgrade / single);
    return 0;
}
