// A firmware upgrade through the SDK (an 8 MiB sector image in 65,536-byte sectors, read
// from a file, one result per sector) against the same wire sequence by hand through the
// link's own calls from memory: the type query, the announcement with its result and sector
// size, then each sector with SendBigDataX and its result, both to the fake terminal on
// loopback. What the terminal received is checked outside the timing.
// Target: the upgrade takes at most 1.25 times the time of the wire sequence by hand.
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

// The image as the terminal keeps it, one piece per sector.
std::vector<Bytes> Sectors(const Bytes& image) {
    std::vector<Bytes> sectors;
    for (size_t at = 0; at < image.size(); at += kSector)
        sectors.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(at),
                             image.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min<size_t>(at + kSector, image.size())));
    return sectors;
}

// The sector upgrade's wire sequence, with the bytes already in memory.
bool ByHand(const Bytes& image) {
    const uint32_t size = static_cast<uint32_t>(image.size());
    uint16_t result = 0;
    uint32_t value = 0, sector = 0;
    SetMachineIDX(1);
    bool ok = SendCommandX(0x0117, 100, 0) && RecExeResultX(&result, &value) && result &&
              SendCommandX(0x0501, 0, 0) && SendDataX(&size, 4) && RecExeResultX(&result, &value) &&
              result && RecDataX(&sector, 4) && sector;
    for (uint32_t offset = 0; ok && offset < size; offset += sector) {
        const uint32_t count = std::min(sector, size - offset);
        ok = SendBigDataX(image.data() + offset, count) && RecExeResultX(&result, &value) && result;
    }
    return ok;
}

}  // namespace

int main() {
    fake::FakeTerminal terminal{fake::Options{1, 0}};
    fake::FakeDevice device(terminal);
    fake::FakeMedia media(terminal, device);
    device.SetInfo(100, kSectorType);
    media.SetPieceSize(kSector);
    const uint16_t port = terminal.Listen("127.0.0.1");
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
    // Each round's pair runs back to back, so its ratio holds up while the machine's load
    // drifts.
    bench::Paired firmware;
    int status = 0;
    for (int round = 0; round < kRounds && !status; ++round) {
        auto start = Clock::now();
        if (!_FirmwareUpgrade(1, path, nullptr, 0)) status = 1;
        const double this_upgrade = Seconds(start);
        // Checked outside the timing: the copy of what the terminal kept is the bench's own.
        if (media.FirmwarePieces() != Sectors(image)) status = 1;

        start = Clock::now();
        if (!ByHand(image)) status = 1;
        const double this_by_hand = Seconds(start);
        if (media.FirmwarePieces() != Sectors(image)) status = 1;
        firmware.Add(this_upgrade, this_by_hand);
    }
    PortoraFreeString(path);
    _Disconnect(1);
    std::remove(file.c_str());
    if (status) {
        std::fprintf(stderr, "transfer failed\n");
        return status;
    }
    std::printf(
        "baseline: the same wire sequence by hand from memory (0x117 and its result; 0x501, the "
        "length, its result and the sector size; %u sectors by SendBigDataX, each with its "
        "RecExeResultX)\n",
        kImageBytes / kSector);
    std::printf(
        "firmware 8 MiB   upgrade %.1f MB/s, by hand %.1f MB/s (best rounds), ratio %.2f "
        "(median of rounds; target <= 1.25)\n",
        kImageBytes / firmware.BestMeasured() / 1e6, kImageBytes / firmware.BestBaseline() / 1e6,
        firmware.Ratio());
    return 0;
}
