// The four packets of the LAN search and network setting on UDP port 20517, every field a
// little-endian 32-bit word, and the texts the tool shows for their values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zentrim {

constexpr uint16_t kLanPort = 20517;
constexpr uint32_t kRequestSignature0 = 0x0C58380D;
constexpr uint32_t kRequestSignature1 = 0xEA8B42B2;
constexpr uint32_t kReplySignature0 = 0xAA8FCB84;
constexpr uint32_t kReplySignature1 = 0x05FECE87;
constexpr uint32_t kLanMarker = 0x564D5278;
constexpr uint32_t kCommandSearch = 0;
constexpr uint32_t kCommandSet = 1;
constexpr uint32_t kAnswerBit = 0x80000000;

constexpr size_t kSearchRequestSize = 16;
constexpr size_t kSetRequestSize = 48;
constexpr size_t kDiscoverResponseSize = 136;
constexpr size_t kSetAckSize = 24;
constexpr size_t kFirmwareVersionSize = 32;

// A terminal's identity record; addresses with the first octet in the top byte.
struct DeviceDiscoverResponse {
    uint32_t Command = 0;
    uint32_t UniqueIdLow = 0;
    uint32_t UniqueIdHigh = 0;
    std::array<uint8_t, 8> Reserved24{};
    uint32_t MachineId = 0;
    uint32_t IpAddress = 0;
    uint32_t SubnetMask = 0;
    uint32_t Gateway = 0;
    uint32_t Port = 0;
    uint32_t Reserved52 = 0;
    uint32_t Language = 0;
    std::array<uint8_t, 32> Reserved60{};
    uint32_t ServerIp = 0;
    uint32_t ServerPort = 0;
    uint32_t PrinterIp = 0;
    std::array<char, kFirmwareVersionSize> FirmwareVersion{};  // ANSI, zero-ended or full

    bool operator==(const DeviceDiscoverResponse&) const = default;
};

struct DeviceSetRequest {
    uint32_t UniqueIdLow = 0;
    uint32_t UniqueIdHigh = 0;
    uint32_t MachineId = 0;
    uint32_t IpAddress = 0;
    uint32_t SubnetMask = 0;
    uint32_t Gateway = 0;
    uint32_t Port = 0;
    uint32_t Language = 0;
};

using SearchRequestBytes = std::array<uint8_t, kSearchRequestSize>;
using SetRequestBytes = std::array<uint8_t, kSetRequestSize>;
using DiscoverBytes = std::array<uint8_t, kDiscoverResponseSize>;

SearchRequestBytes EncodeSearchRequest();
SetRequestBytes EncodeSetRequest(const DeviceSetRequest& request);
DiscoverBytes EncodeDiscoverResponse(const DeviceDiscoverResponse& record);

// A search reply: at least 136 bytes (the rest is ignored) led by the reply signature and
// the marker; the command word is not examined.
std::optional<DeviceDiscoverResponse> DecodeDiscoverResponse(const uint8_t* bytes, size_t size);
// A set acknowledgement: at least 24 bytes, the reply signature, the marker and 0x80000001.
bool IsSetAck(const uint8_t* bytes, size_t size);

// "%08X-%08X", low word first.
std::string UniqueIdText(uint32_t low, uint32_t high);
// "%03d.%03d.%03d.%03d", first octet first.
std::string AddressText(uint32_t address);
// The firmware text up to its zero byte, never past the field.
std::string FirmwareText(const DeviceDiscoverResponse& record);

}  // namespace zentrim
