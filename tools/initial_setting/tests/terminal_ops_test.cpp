// The tool's exchanges through libQZPCCOMM.so (bound by ordinal) against the fake terminal,
// over TCP on loopback and over a pseudo-terminal serial line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "link_test_util.h"
#include "pty_line.h"
#include "rtc_seconds.h"
#include "setup_record.h"
#include "terminal_ops.h"
#include "testing/fake_device.h"

namespace {

using namespace linktest;
using vmset::Qzpccomm;

constexpr int kComPort = 12;

fake::Bytes TerminalRecord() {
    // Starting from zeros ends the shorter texts and leaves the fields not set here at 0. Numbers
    // of several bytes are stored low byte first.
    fake::Bytes r(vmset::kDeviceSetupRecordSize, 0);
    const auto text = [&r](int at, const std::string& s) {
        std::memcpy(&r[at], s.data(), s.size());
    };
    text(40, "SN-FAKE-0042");
    // 22 letters fill the field from 104 right up to the name at 126 with no zero in between, so a
    // reader has to stop at the field's width; otherwise the name would run on behind the Qs.
    text(104, std::string(22, 'Q'));
    text(126, "FakeName");
    r[302] = 0x10, r[303] = 0x20, r[304] = 0x30, r[305] = 0x40, r[306] = 0x50, r[307] = 0x60;
    r[308] = 1;
    r[312] = 0x01, r[315] = 0x7F;  // 127.0.0.1
    r[316] = 0x00, r[317] = 0xFF, r[318] = 0xFF, r[319] = 0xFF;
    r[328] = 0x39, r[329] = 0x30;  // 12345
    // A code, not a rate: 3 reads back as 57600, and 1 is what a write of 19200 stores here.
    r[330] = 3;
    r[342] = 3;  // no such touch sensor type
    return r;
}

// The model before every exchange: connection settings aimed at the fake.
CVMSetProfile AimedAt(uint16_t port) {
    CVMSetProfile p;
    p.ip_address = kLocal1;
    p.tcp_port = port;
    return p;
}

class SetupExchange : public ::testing::Test {
  protected:
    void SetUp() override {
        device.SetSetupRecord(TerminalRecord());
        port = terminal.Listen("127.0.0.1");
        ASSERT_NE(port, 0);
    }
    // One operation the tool's way: connect, exchange, EndX, on a fresh link thread.
    int Run(CVMSetProfile& p, const std::function<int(CVMSetProfile&)>& op,
            const std::function<void()>& after_connect = {}) {
        // -1 remains if the thread's body does not get to an answer, -2 means no connection;
        // otherwise it is the operation's own 1 or 0. p is passed by reference, so what an
        // exchange adopts is still there for the next.
        int rc = -1;
        OnNewThread([&] {
            if (!vmset::ConnectTerminal(Qzpccomm(), p)) {
                rc = -2;
            } else {
                if (after_connect) after_connect();
                rc = op(p);
            }
            Qzpccomm().EndX();
        });
        return rc;
    }
    static int Read(CVMSetProfile& p) { return vmset::ReadSetupRecord(Qzpccomm(), p); }
    static int Write(CVMSetProfile& p) {
        return vmset::WriteSetupRecord(Qzpccomm(), p, false, [](int) {});
    }

    fake::FakeTerminal terminal;
    fake::FakeDevice device{terminal};
    uint16_t port = 0;
};

TEST_F(SetupExchange, ReadFillsTheModel) {
    CVMSetProfile p = AimedAt(port);
    ASSERT_EQ(Run(p, Read), 1);
    EXPECT_EQ(p.serial_number, "SN-FAKE-0042");
    EXPECT_EQ(p.manufacturer, QString(22, 'Q'));
    EXPECT_EQ(p.product_name, "FakeName");
    EXPECT_EQ(p.mac_address, "10-20-30-40-50-60");
    EXPECT_EQ(p.subnet_mask, 0xFFFFFF00u);
    EXPECT_EQ(p.device_port, 12345);
    // The record's port replaces the one used to connect, so a further exchange with this p would
    // aim at 12345 instead of the fake's port.
    EXPECT_EQ(p.tcp_port, 12345);
    EXPECT_EQ(p.baudrate_new, "57600");
    // The record holds touch sensor code 3, which stands for no type; the model falls back to this
    // text instead of failing the read.
    EXPECT_EQ(p.touch_sensor_type, "Onboard");
    EXPECT_EQ(p.udisk, "SD Card");
}

// A terminal out of its box tells the tool who and where it is: the exchange after a read
// reaches it again.
TEST_F(SetupExchange, AFreshTerminalIsReachedAgainAfterARead) {
    struct Fresh {
        fake::FakeTerminal terminal{fake::Options{.machineId = 7}};
        fake::FakeDevice device{terminal};
        // Members are destroyed last to first, so the device would go while the terminal's thread
        // may still call it; the destructor body runs before either.
        ~Fresh() { terminal.Stop(); }  // before its device goes
    } fresh;
    const uint16_t fresh_port = fresh.terminal.Listen("127.0.0.1");
    ASSERT_NE(fresh_port, 0);
    CVMSetProfile p = AimedAt(fresh_port);
    p.machine_id = 7;
    ASSERT_EQ(Run(p, Read), 1);
    EXPECT_EQ(p.machine_id, 7);
    EXPECT_EQ(p.ip_address, kLocal1);
    EXPECT_EQ(p.tcp_port, fresh_port);
    // Uses p exactly as the first read left it; a wrong number, address or port adopted there
    // would make this connection fail.
    EXPECT_EQ(Run(p, Read), 1);
}

TEST_F(SetupExchange, WriteSendsTheRecordAndAdoptsTheNewIdentity) {
    // The clock is fixed so that the time field is predictable. It holds seconds since the start
    // of 2000: 9,511 days and 30,600 seconds make 821,781,000, or 0x30FB6208, stored low byte
    // first at 298.
    vmset::CurrentLocalClock() = [] { return QDateTime(QDate(2026, 1, 15), QTime(8, 30, 0)); };
    CVMSetProfile p = AimedAt(port);
    p.machine_id_new = 3;
    p.ip_address_new = Ip(127, 0, 0, 9);
    p.password_new = 77;
    p.baudrate_new = "19200";
    p.device_port = 6123;
    p.serial_number = "SN-NEW";
    ASSERT_EQ(Run(p, Write), 1);
    const fake::Bytes r = device.SetupRecord();
    ASSERT_EQ(r.size(), 483u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[40])), "SN-NEW");
    EXPECT_EQ(fake::Bytes(r.begin() + 298, r.begin() + 302), (fake::Bytes{0x08, 0x62, 0xFB, 0x30}));
    // Four bytes of machine number, then the address with its last part first.
    EXPECT_EQ(fake::Bytes(r.begin() + 308, r.begin() + 316),
              (fake::Bytes{0x03, 0, 0, 0, 0x09, 0x00, 0x00, 0x7F}));
    EXPECT_EQ(r[324], 77);
    EXPECT_EQ(r[330], 1);
    EXPECT_EQ(device.SetupWriteP16(), 1);
    EXPECT_EQ(p.machine_id, 3);
    EXPECT_EQ(p.ip_address, Ip(127, 0, 0, 9));
    EXPECT_EQ(p.password, 77);
    EXPECT_EQ(p.baudrate, "19200");
    EXPECT_EQ(p.tcp_port, 6123);
    // The clock is shared by the whole process, so the real one goes back for the tests that
    // follow.
    vmset::CurrentLocalClock() = [] { return QDateTime::currentDateTime(); };
}

// The fake terminal as a terminal must be: the tool's port of 0 keeps the port it has, any
// other port is taken.
TEST_F(SetupExchange, TheTerminalKeepsItsPortWhenTheRecordCarriesZero) {
    const auto port_of = [this] {
        const fake::Bytes r = device.SetupRecord();
        return r[328] | r[329] << 8;
    };
    CVMSetProfile p = AimedAt(port);
    ASSERT_EQ(Run(p, Write), 1);
    EXPECT_EQ(port_of(), 12345);
    const auto raw_write = [](uint16_t tcp_port) {
        // tcp_port is captured by value because the returned lambda runs after raw_write has
        // ended.
        return [tcp_port](CVMSetProfile& m) {
            vmset::DeviceSetupRecord r = vmset::BuildSetupRecord(m, 0);
            r[328] = static_cast<uint8_t>(tcp_port), r[329] = static_cast<uint8_t>(tcp_port >> 8);
            uint16_t result = 0;
            uint32_t value = 0;
            // The exchange goes in this order, command, record, result, and stops at the first
            // step that fails. A result that arrives still has to be 1 to count as accepted.
            return Qzpccomm().SendCommandX(0x0503, 1, 0, 3000) &&
                           Qzpccomm().SendBigDataX(r.data(), r.size()) &&
                           Qzpccomm().RecExeResultX(&result, &value, 3000) && result == 1
                       ? 1
                       : 0;
        };
    };
    // A write makes the model adopt the new identity: each exchange starts from the old one.
    p = AimedAt(port);
    ASSERT_EQ(Run(p, raw_write(6011)), 1);
    EXPECT_EQ(port_of(), 6011);
    p = AimedAt(port);
    ASSERT_EQ(Run(p, raw_write(0)), 1);
    // Zero leaves the last port taken, 6011, not the 12345 of the start.
    EXPECT_EQ(port_of(), 6011);
}

TEST_F(SetupExchange, InitializeAllSendsP16Zero) {
    CVMSetProfile p = AimedAt(port);
    ASSERT_EQ(
        Run(p, [](CVMSetProfile& m) { return vmset::WriteSetupRecord(Qzpccomm(), m, true, {}); }),
        1);
    EXPECT_EQ(device.SetupWriteP16(), 0);
    EXPECT_EQ(p.tcp_port, port);  // nothing read since start: the port stays
}

TEST_F(SetupExchange, DeviceTypeAndEnable) {
    device.SetInfo(100, 0x65010002);
    CVMSetProfile p = AimedAt(port);
    uint32_t type = 7;
    ASSERT_EQ(Run(p, [&](CVMSetProfile&) { return vmset::QueryDeviceType(Qzpccomm(), type); }), 1);
    EXPECT_EQ(type, 0x65010002u);
    ASSERT_EQ(Run(p, [](CVMSetProfile&) { return vmset::EnableDevice(Qzpccomm(), 0); }), 1);
    EXPECT_FALSE(device.Enabled());
    ASSERT_EQ(Run(p, [](CVMSetProfile&) { return vmset::EnableDevice(Qzpccomm(), 1); }), 1);
    EXPECT_TRUE(device.Enabled());

    // The scripted reply carries 6000 with a refusing result word. type must then be 0, so neither
    // that value nor the type from the successful query is left for a caller to use.
    terminal.SetHandler(0x0117,
                        fake::Scripted({1, {fake::Phase{fake::Phase::Exe, 0, 6000, {}, 0}}}));
    ASSERT_EQ(Run(p, [&](CVMSetProfile&) { return vmset::QueryDeviceType(Qzpccomm(), type); }), 0);
    EXPECT_EQ(type, 0u);
    // The enable command's result word is not examined.
    terminal.SetHandler(0x0101, fake::Scripted({1, {fake::Phase{fake::Phase::Exe, 0, 0, {}, 0}}}));
    EXPECT_EQ(Run(p, [](CVMSetProfile&) { return vmset::EnableDevice(Qzpccomm(), 1); }), 1);
}

// Every failure leaves the model, connection settings included, as it was.
TEST(SetupExchangeFaults, LeaveTheModelAsItWas) {
    using fake::Fault;
    using fake::Phase;
    // Queues one fault for each message the terminal sends, in order; None lets a message through.
    // A read is answered with acknowledgement, record and result, so two Nones and a Drop lose
    // just the result; a write is answered with acknowledgement and result.
    const auto faults = [](std::vector<Fault> kinds) {
        return [kinds](fake::FakeTerminal& t) {
            for (Fault f : kinds) t.InjectFault({f});
        };
    };
    struct Case {
        const char* name;
        bool write;
        std::function<void(fake::FakeTerminal&)> arm;  // once the connection is up
    } const cases[] = {
        {"read refused by its result word", false,
         [](fake::FakeTerminal& t) {
             // The record arrives intact and only the result refuses, so the model may not be
             // filled before the result is known.
             t.SetHandler(0x0502, fake::Scripted({1,
                                                  {Phase{Phase::SendBig, 0, 0, TerminalRecord(), 0},
                                                   Phase{Phase::Exe, 0, 0, {}, 0}}}));
         }},
        {"read refused at the acknowledgement", false,
         [](fake::FakeTerminal& t) {
             t.SetHandler(0x0502, fake::Scripted({0, {}}));
         }},
        {"read record dropped", false, faults({Fault::None, Fault::Drop})},
        {"read record corrupted", false, faults({Fault::None, Fault::WrongSum})},
        {"read record truncated", false, faults({Fault::None, Fault::Truncate})},
        {"read result dropped", false, faults({Fault::None, Fault::None, Fault::Drop})},
        {"write refused by its result word", true,
         [](fake::FakeTerminal& t) {
             t.SetHandler(
                 0x0503,
                 fake::Scripted(
                     {1, {Phase{Phase::RecvBig, 0, 0, {}, 483}, Phase{Phase::Exe, 0, 0, {}, 0}}}));
         }},
        {"write result dropped", true, faults({Fault::None, Fault::Drop})},
        {"connection closed before the write's result", true, faults({Fault::None, Fault::Close})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeTerminal terminal;
        fake::FakeDevice device{terminal};
        device.SetSetupRecord(TerminalRecord());
        const uint16_t port = terminal.Listen("127.0.0.1");
        ASSERT_NE(port, 0);
        CVMSetProfile p = AimedAt(port);
        // These differ from the current settings, so a write that adopted them too early would
        // show in the comparison.
        p.machine_id_new = 4;
        p.ip_address_new = Ip(127, 0, 0, 4);
        p.device_port = 4444;
        const CVMSetProfile before = p;
        int rc = -1;
        OnNewThread([&] {
            ASSERT_EQ(vmset::ConnectTerminal(Qzpccomm(), p), 1);
            // Armed only now because the login also exchanges messages, which would otherwise use
            // up the faults.
            c.arm(terminal);
            rc = c.write ? vmset::WriteSetupRecord(Qzpccomm(), p, false, {})
                         : vmset::ReadSetupRecord(Qzpccomm(), p);
            Qzpccomm().EndX();
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(p, before);
        // The terminal's thread may still be in a handler that reads the device, which goes
        // first.
        terminal.Stop();
    }
}

TEST_F(SetupExchange, UnreachableAndSilentTerminals) {
    const UnusedPort nobody;
    CVMSetProfile closed = AimedAt(nobody.port());
    const CVMSetProfile before = closed;
    EXPECT_EQ(Run(closed, Read), -2);
    EXPECT_EQ(closed, before);

    // A listener that accepts and never answers the login.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(kLocal1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The system completes connections to a listening socket by itself, so the tool connects
    // without any accept call here and then waits for a login answer that does not come.
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    CVMSetProfile silent = AimedAt(ntohs(a.sin_port));
    const CVMSetProfile silent_before = silent;
    EXPECT_EQ(Run(silent, Read), -2);
    EXPECT_EQ(silent, silent_before);
    ::close(fd);

    CVMSetProfile odd = AimedAt(port);
    odd.mode = "ethernet";  // only the exact table text connects
    EXPECT_EQ(Run(odd, Read), -2);
}

TEST(SetupExchangeSerial, ReadAndWriteOverAPseudoTerminal) {
    PtyLine line;
    ASSERT_TRUE(line.Ok());
    line.MapAsCom(kComPort);
    fake::FakeTerminal terminal{fake::Options{5, 0, 0, false}};
    fake::FakeDevice device{terminal};
    device.SetSetupRecord(TerminalRecord());
    fake::SerialLine serial{line.master, {&terminal}};

    CVMSetProfile p;
    p.mode = "Serial";
    p.serial_port = kComPort;
    p.baudrate = "38400";
    p.machine_id = 5;
    int read = -1, written = -1;
    OnNewThread([&] {
        read = vmset::ConnectTerminal(Qzpccomm(), p) ? vmset::ReadSetupRecord(Qzpccomm(), p) : -2;
        Qzpccomm().EndX();
    });
    ASSERT_EQ(read, 1);
    EXPECT_EQ(p.serial_number, "SN-FAKE-0042");
    EXPECT_EQ(p.baudrate, "57600");  // the terminal's own rate is adopted as well
    // Puts the connection settings back to those of the first run, since the read replaced them
    // with what the record says (57600, machine number 1) while the fake still answers as 5.
    p.baudrate = "38400";
    p.machine_id = 5;
    p.machine_id_new = 5;
    p.product_type = "SERIAL";
    OnNewThread([&] {
        written = vmset::ConnectTerminal(Qzpccomm(), p)
                      ? vmset::WriteSetupRecord(Qzpccomm(), p, false, {})
                      : -2;
        Qzpccomm().EndX();
    });
    ASSERT_EQ(written, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&device.SetupRecord()[158])), "SERIAL");
    // Stopped while the line and the terminal it works between still exist.
    serial.Stop();
    ::unsetenv(("QZ_LINK_COM" + std::to_string(kComPort)).c_str());
}

}  // namespace
