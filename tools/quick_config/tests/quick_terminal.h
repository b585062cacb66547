// A fake terminal with the quick-configuration operations, listening on loopback, and a
// device object aimed at it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "device_setter.h"
#include "testing/fake_device.h"
#include "testing/fake_quick_settings.h"
#include "testing/fake_terminal.h"

namespace zentrim {

constexpr uint32_t kLoopback = 0x7F000001;

inline fake::Options TerminalId(uint16_t id) {
    fake::Options o;
    o.machineId = id;
    return o;
}

class QuickTerminal {
  public:
    explicit QuickTerminal(uint16_t machineId = 1)
        : terminal(TerminalId(machineId)), device(terminal), settings(terminal, device) {
        // A constructor cannot stop a test, so port stays there for the fixture to check; 0 counts
        // as a terminal that is not listening.
        port = terminal.Listen("127.0.0.1");
    }
    // Aims a device object at this terminal.
    template <typename Setter>
    void Aim(Setter& setter) const {
        setter.Init(nullptr, terminal.MachineId(), kLoopback, port);
    }
    size_t Count(fake::Event::Kind kind) const {
        size_t n = 0;
        // Each comparison adds 0 or 1, so n ends as the number of events of that kind.
        for (const auto& e : terminal.Events()) n += e.kind == kind;
        return n;
    }

    // The order of these members matters: device is built on terminal, and settings on both, and
    // C++ constructs members in the order they are declared.
    fake::FakeTerminal terminal;
    fake::FakeDevice device;
    fake::FakeQuickSettings settings;
    uint16_t port = 0;
};

inline int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

}  // namespace zentrim
