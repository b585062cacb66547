// Shared pieces of the SDK's end-to-end tests: a fake terminal with its in-memory device,
// connected under a machine number.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "trv9qpcdll.h"

namespace sdktest {

using fake::Bytes;

// An owned text for the SDK's string arguments.
class Text {
  public:
    explicit Text(const std::u16string& s)
        : s_(PortoraAllocString(s.data(), static_cast<uint32_t>(s.size()))) {}
    ~Text() { PortoraFreeString(s_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR get() const { return s_; }
    BSTR* ptr() { return &s_; }

  private:
    BSTR s_;
};

// Takes ownership of a text the SDK handed out.
inline std::u16string Take(BSTR s) {
    std::u16string out(s ? s : u"", PortoraStringLength(s));
    PortoraFreeString(s);
    return out;
}

inline int32_t LastError(uint32_t machine) {
    int32_t code = -1;
    _GetLastError(machine, &code);
    return code;
}

inline Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed * 7) >> 1);
    return b;
}

// A terminal with machine number `machine` on its own loopback address.
struct Station {
    Station(uint32_t machine, const std::string& address, uint32_t password = 1234)
        : machine(machine),
          address(address),
          password(password),
          terminal(fake::Options{static_cast<uint16_t>(machine), password}),
          device(terminal) {
        port = terminal.Listen(address);
    }
    // The terminal's threads write into the device, which goes first: they end before it.
    ~Station() { terminal.Stop(); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    int Connect(uint32_t pw) {
        const std::u16string a(address.begin(), address.end());
        Text text(a);
        return _ConnectTcpip(machine, text.get(), port, static_cast<int32_t>(pw));
    }
    int Connect() { return Connect(password); }
    uint32_t machine;
    std::string address;
    uint32_t password;
    fake::FakeTerminal terminal;
    fake::FakeDevice device;
    uint16_t port = 0;
};

// The terminal records an acknowledgement after the PC has moved on: wait for it, bounded.
inline std::vector<uint32_t> AcknowledgementsAfter(const fake::FakeDevice& d, size_t n) {
    for (int i = 0; i < 500 && d.Acknowledgements().size() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return d.Acknowledgements();
}

// A connected terminal as machine 7 on 127.0.0.1 for every test of a fixture.
class ConnectedTerminal : public ::testing::Test {
  public:
    static constexpr uint32_t kMachine = 7;

  protected:
    void SetUp() override { ASSERT_EQ(station.Connect(), 1); }
    void TearDown() override { _Disconnect(kMachine); }
    Station station{kMachine, "127.0.0.1"};
    fake::FakeDevice& device = station.device;
    fake::FakeTerminal& terminal = station.terminal;
};

inline size_t CommandsSeen(const fake::FakeTerminal& t, uint16_t code) {
    size_t n = 0;
    for (const auto& e : t.Events())
        if (e.kind == fake::Event::CommandReceived && e.cmd.code == code) ++n;
    return n;
}

}  // namespace sdktest
