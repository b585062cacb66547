// The settings record a fresh fake terminal reports, checked against bytes worked out by hand.
#include <gtest/gtest.h>

#include "testing/fake_device.h"

namespace {

using fake::Bytes;

TEST(FakeSetupRecord, AFreshTerminalReportsItsMachineIdAddressAndPort) {
    fake::FakeTerminal terminal(fake::Options{.machineId = 0x0203});
    fake::FakeDevice device(terminal);
    Bytes expected(483, 0);
    expected[308] = 0x03, expected[309] = 0x02;  // machine ID 515
    {
        SCOPED_TRACE("before it listens: no address, no port");
        EXPECT_EQ(device.SetupRecord(), expected);
    }
    const uint16_t port = terminal.Listen("127.0.0.5");
    ASSERT_NE(port, 0);
    expected[312] = 0x05, expected[315] = 0x7F;  // 127.0.0.5, first octet in the high byte
    expected[328] = static_cast<uint8_t>(port), expected[329] = static_cast<uint8_t>(port >> 8);
    {
        SCOPED_TRACE("listening on 127.0.0.5");
        const Bytes record = device.SetupRecord();
        ASSERT_EQ(record.size(), 483u);
        EXPECT_EQ(Bytes(record.begin() + 308, record.begin() + 316),
                  (Bytes{0x03, 0x02, 0, 0, 0x05, 0, 0, 0x7F}));
        EXPECT_EQ(record[328] | record[329] << 8, port);
        EXPECT_EQ(record, expected);  // and nothing else
    }
    {
        SCOPED_TRACE("a record that was set replaces it");
        device.SetSetupRecord(Bytes{0xAA});
        Bytes set(483, 0);
        set[0] = 0xAA;
        EXPECT_EQ(device.SetupRecord(), set);
    }
    terminal.Stop();
}

}  // namespace
