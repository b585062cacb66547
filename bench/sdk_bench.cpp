// Bulk reads through the SDK against the same frames moved by the link's RecBigDataX alone,
// from the fake terminal on loopback; prints records per second and the SDK's share. Each SDK
// read is set against the link's read right after it, seven rounds after two untimed ones,
// and the median of the rounds' own ratios is kept.
// Target: the SDK adds at most 25% to the link's time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "timing.h"
#include "trv9qcom.h"
#include "trv9qpcdll.h"

namespace {

using bench::Clock;
using bench::Seconds;
using fake::Bytes;

constexpr uint32_t kUsers = 30000;
constexpr uint32_t kLogs = 300000;
constexpr int kRounds = 7;

Bytes Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

int main() {
    fake::FakeTerminal terminal{fake::Options{1, 0}};
    fake::FakeDevice device(terminal);
    const uint16_t port = terminal.Listen("127.0.0.1");
    for (uint32_t id = 1; id <= kUsers; ++id) device.PutUser(id, Bytes(2864, uint8_t(id)));

    // The same frames as the bulk reads, for the link alone.
    Bytes entries(kUsers * 8, 0x11), logs(kLogs * 12, 0x33);
    // They copy what they send out of the device first, as its own handlers do, so that the
    // fake terminal's share is the same on both sides.
    terminal.SetHandler(0x7A, [&](fake::Session& s, const fake::Command&) {
        std::vector<Bytes> records;
        for (uint32_t id = 1; id <= kUsers; ++id) records.push_back(device.Enroll(id));
        if (!s.Ack() || !s.Exe(1, kUsers) || !s.SendBig(entries)) return;
        for (const Bytes& r : records)
            if (!s.SendBig(r)) return;
    });
    terminal.SetHandler(0x7B, [&](fake::Session& s, const fake::Command&) {
        const Bytes copy = logs;
        if (s.Ack() && s.Exe(1, kLogs) && s.SendBig(copy)) s.RecvBig(4);
    });

    BSTR address = PortoraAllocString(u"127.0.0.1", 9);
    if (!_ConnectTcpip(1, address, port, 0)) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    PortoraFreeString(address);

    bench::Paired enrolment, access;
    double walk = 1e9;
    Bytes in(2864), bigIn(std::max(entries.size(), logs.size()));
    // Two first rounds, untimed: the SDK keeps two log buffers, each filled for the first time
    // in one of them.
    for (int round = -2; round < kRounds; ++round) {
        int32_t count = 0;
        auto start = Clock::now();
        if (!_ReadAllEnrollData(1, &count, nullptr, 0) || count != int32_t(kUsers)) return 1;
        const double sdkEnroll = Seconds(start);

        start = Clock::now();
        SetMachineIDX(1);
        bool ok = SendCommandX(0x7A, 0, 0) && RecExeResultX(nullptr, nullptr) &&
                  RecBigDataX(bigIn.data(), uint32_t(entries.size()));
        for (uint32_t i = 0; ok && i < kUsers; ++i) ok = RecBigDataX(in.data(), 2864);
        if (!ok) return 1;
        if (round >= 0) enrolment.Add(sdkEnroll, Seconds(start));

        for (uint32_t i = 0; i < kLogs; ++i) device.AddAccessRecord(Bytes(12, uint8_t(i)));
        start = Clock::now();
        if (!_ReadGeneralLogData(1)) return 1;
        const double sdkLog = Seconds(start);
        start = Clock::now();
        int32_t v[12];
        uint32_t walked = 0;
        while (_GetGeneralLogData(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                  &v[9], &v[10], &v[11]))
            ++walked;
        if (walked != kLogs) return 1;
        if (round >= 0) walk = std::min(walk, Seconds(start));

        start = Clock::now();
        SetMachineIDX(1);
        const Bytes ack = Le32(kLogs);
        if (!SendCommandX(0x7B, 0, 0) || !RecExeResultX(nullptr, nullptr) ||
            !RecBigDataX(bigIn.data(), uint32_t(logs.size())) || !SendDataX(ack.data(), 4))
            return 1;
        if (round >= 0) access.Add(sdkLog, Seconds(start));
    }
    _Disconnect(1);

    std::printf(
        "baseline: the same frames from the same fake terminal read by the link's RecBigDataX "
        "alone, no SDK (enrolment: the entry table, then one record per user; access log: one "
        "block and its acknowledgement), taken right after each SDK read\n");
    const auto print = [](const char* what, uint32_t records, const bench::Paired& p) {
        std::printf(
            "%s  SDK %.0f records/s, link alone %.0f records/s (best rounds), SDK adds %.1f%% "
            "(median of %d rounds, each against the link round beside it, %.1f-%.1f%%; target "
            "<= 25%%)\n",
            what, records / p.BestMeasured(), records / p.BestBaseline(), 100.0 * (p.Ratio() - 1),
            p.Rounds(), 100.0 * (p.LowestRatio() - 1), 100.0 * (p.HighestRatio() - 1));
    };
    print("enrolment records", kUsers, enrolment);
    print("access records   ", kLogs, access);
    std::printf("access walk        %.0f records/s handed out from the cache\n", kLogs / walk);
    return 0;
}
