#include "testing/fake_controllers.h"

namespace managertest {

fake::Bytes AccessRecord(uint32_t seconds, uint32_t user, uint8_t result) {
    fake::Bytes r(12, 0);
    for (int i = 0; i < 4; ++i) {
        r[i] = static_cast<uint8_t>(seconds >> (8 * i));
        r[4 + i] = static_cast<uint8_t>(user >> (8 * i));
    }
    r[8] = result;
    return r;
}

int32_t AnsweringEcho::Echo(uint32_t address, std::string_view, int) {
    ++pings;
    return answers && !silent.count(address) ? platform::kEchoSuccess : platform::kEchoTimedOut;
}

FakeController::FakeController(int id, const std::string& address, uint32_t password)
    : terminal(fake::Options{static_cast<uint16_t>(id), password}), device(terminal) {
    port = terminal.Listen(address);
}

std::vector<uint16_t> FakeController::Commands() const {
    std::vector<uint16_t> codes;
    for (const auto& e : terminal.Events())
        if (e.kind == fake::Event::CommandReceived) codes.push_back(e.cmd.code);
    return codes;
}

size_t FakeController::Sent(uint16_t code) const {
    size_t n = 0;
    for (uint16_t c : Commands()) n += c == code;
    return n;
}

}  // namespace managertest
