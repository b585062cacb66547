// The terminal's side of the quick-configuration tool, installed beside a FakeDevice on the
// same FakeTerminal: master cards and seven settings as the device's general operations, and
// the wave-resource upload (command 0x0518).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace fake {

constexpr uint16_t kWaveResourceCommand = 0x0518;

struct FakeMasterCard {
    int32_t type = 0;
    std::string name;  // as it travels, 8-bit
    uint32_t no0 = 0, no1 = 0;
};

class FakeQuickSettings {
  public:
    // Takes over the device's scripted general-operation answer.
    FakeQuickSettings(FakeTerminal& terminal, FakeDevice& device);

    // Settings by element name ("Volume", "DoorOpenTime", "IPAddress" of the server...), kept
    // as the decimal texts they travel as. Server, FP server: "Server.IPAddress",
    // "Server.Port", "Server.PrinterIPAddress", "Fp.IPAddress", "Fp.Port".
    void SetValue(const std::string& key, const std::string& text);
    std::string Value(const std::string& key) const;

    void SetCards(const std::vector<FakeMasterCard>& cards);
    std::vector<FakeMasterCard> Cards() const;
    void SetPresentedCard(uint32_t no0, uint32_t no1);
    // The "ErrorMessage" that the next answer carries instead of "Success" (nothing: none).
    void SetNextError(std::optional<std::string> text);
    // Replaces the whole answer to requests while set (the request's text in).
    void SetRawAnswer(std::function<std::optional<std::string>(const std::string&)> answer);

    // Wave resource: the segment size the terminal names, the size it was told and the
    // segments it took, in order.
    void SetSegmentSize(uint32_t bytes);
    uint32_t WaveSize() const;
    std::vector<Bytes> WaveSegments() const;

  private:
    std::string Answer(const std::string& request);
    void InstallWave(FakeTerminal& terminal);

    mutable std::mutex mu_;
    std::map<std::string, std::string> values_;
    std::vector<FakeMasterCard> cards_;
    uint32_t presented0_ = 0, presented1_ = 0;
    std::optional<std::string> nextError_;
    std::function<std::optional<std::string>(const std::string&)> raw_;
    uint32_t segmentSize_ = 4096;
    uint32_t waveSize_ = 0;
    std::vector<Bytes> segments_;
};

}  // namespace fake
