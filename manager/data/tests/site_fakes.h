// Stand-ins the management program's device tests share: recorded message boxes, a ping layer
// that answers (or not) without the network, and a fake controller on a loopback address.
#pragma once

#include <string>
#include <vector>

#include "config/message_box.h"
#include "platform/icmp_echo.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace sitetest {

class RecordedBoxes : public MessageBoxes {
  public:
    MsgAnswer Show(const MessageRequest& r) override {
        shown.push_back(r);
        return MsgAnswer::Ok;
    }
    std::vector<MessageRequest> shown;
};

// Answers every ping while answers is set; counts them.
class AnsweringEcho : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t, std::string_view, int) override {
        ++pings;
        return answers ? platform::kEchoSuccess : platform::kEchoTimedOut;
    }
    bool answers = true;
    int pings = 0;
};

// A fake terminal with its in-memory device, listening on a loopback address.
struct FakeController {
    FakeController(int id, const std::string& address, uint32_t password = 0)
        : terminal(fake::Options{static_cast<uint16_t>(id), password}), device(terminal) {
        port = terminal.Listen(address);
    }
    // The codes of the commands received, in order.
    std::vector<uint16_t> Commands() const {
        std::vector<uint16_t> codes;
        for (const auto& e : terminal.Events())
            if (e.kind == fake::Event::CommandReceived) codes.push_back(e.cmd.code);
        return codes;
    }
    size_t Sent(uint16_t code) const {
        size_t n = 0;
        for (uint16_t c : Commands()) n += c == code;
        return n;
    }
    fake::FakeTerminal terminal;
    fake::FakeDevice device;
    uint16_t port = 0;
};

}  // namespace sitetest
