// Stand-ins for the controllers' side: a ping layer that answers (or not) without the network,
// and a fake terminal with its in-memory device on a loopback address.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/icmp_echo.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace managertest {

// Answers every ping while `answers` is set, except to the addresses in `silent`; counts them.
class AnsweringEcho : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view, int) override;
    bool answers = true;
    std::set<uint32_t> silent;
    std::atomic<int> pings{0};
};

// An access record as a terminal keeps it: its time (seconds since 2000-01-01), the user, and
// the result byte (bit 0 granted, bits 1-3 the verify method).
fake::Bytes AccessRecord(uint32_t seconds, uint32_t user, uint8_t result);

struct FakeController {
    FakeController(int id, const std::string& address, uint32_t password = 0, uint16_t port = 0);
    // The terminal's threads write into the device, which goes first: they end before it.
    ~FakeController() { terminal.Stop(); }
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;
    // The codes of the commands received, in order.
    std::vector<uint16_t> Commands() const;
    size_t Sent(uint16_t code) const;

    fake::FakeTerminal terminal;
    fake::FakeDevice device;
    uint16_t port = 0;
};

// Controllers 1..n of the site table, each named "<name> k", machine first_id + k on
// 127.0.0.(first_id + k) with the password, its fake terminal added to `fakes`, and connected
// through the device control. False when one did not connect.
bool StartControllers(int n, int first_id, uint32_t password, const QString& name,
                      std::vector<std::unique_ptr<FakeController>>& fakes);

// Controller k of the site table as machine `id` at address:port (a fake terminal, or a peer in
// front of one) with the password, connected through the device control and marked connected;
// its name and the controller count are the caller's. False when it did not connect.
bool PlaceController(int k, const QString& address, uint16_t port, int id, uint32_t password);

}  // namespace managertest
