// Fake controllers on loopback addresses reached through the real device control, SDK and
// link, beside a history home; pings are answered without the network.
#pragma once

#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "history_fixture.h"
#include "testing/fake_controllers.h"

namespace historytest {

// Command codes at the terminal.
constexpr uint16_t kRelease = 0x101, kAcquire = 0x102, kDelete = 0x107;

// An access record: `seconds` since 2000-01-01, the granted bit, the function key and the
// photo flag, which the SDK hands out as 256 added to the second.
inline fake::Bytes LogRecord(uint32_t seconds, uint32_t user, bool granted, uint32_t key = 0,
                             bool photo = false) {
    const uint32_t word = (granted ? 1u : 0u) | key << 13 | (photo ? 1u : 0u) << 25;
    fake::Bytes r(12, 0);
    for (int i = 0; i < 4; ++i) {
        r[static_cast<size_t>(i)] = static_cast<uint8_t>(seconds >> (8 * i));
        r[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(user >> (8 * i));
        r[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(word >> (8 * i));
    }
    return r;
}

inline uint32_t Seconds2000(const QDateTime& t) {
    return static_cast<uint32_t>(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                     .secsTo(QDateTime(t.date(), t.time(), Qt::UTC)));
}

class ControllersTest : public HistoryHomeTest {
  protected:
    void SetUp() override {
        HistoryHomeTest::SetUp();
        if (IsSkipped()) return;
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
    }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        if (previousEcho) Mod_PingTest::SetIcmpEchoer(previousEcho);
        HistoryHomeTest::TearDown();
    }
    // Controllers 1..n named "Door k", machine 90 + k on 127.0.0.(90 + k).
    void StartControllers(int n) {
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(n, 90, 0, QStringLiteral("Door"), controllers));
    }
    fake::FakeDevice& Device(int k) { return controllers[static_cast<size_t>(k - 1)]->device; }
    managertest::FakeController& At(int k) { return *controllers[static_cast<size_t>(k - 1)]; }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;
};

}  // namespace historytest
