#include "lan_packets.h"

#include <cstdio>
#include <cstring>

namespace zentrim {

namespace {

void Put(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutHeader(uint8_t* p, uint32_t sig0, uint32_t sig1, uint32_t command) {
    Put(p, sig0);
    Put(p + 4, sig1);
    Put(p + 8, kLanMarker);
    Put(p + 12, command);
}

bool HasReplyHeader(const uint8_t* p) {
    return Get(p) == kReplySignature0 && Get(p + 4) == kReplySignature1 && Get(p + 8) == kLanMarker;
}

}  // namespace

SearchRequestBytes EncodeSearchRequest() {
    SearchRequestBytes out{};
    PutHeader(out.data(), kRequestSignature0, kRequestSignature1, kCommandSearch);
    return out;
}

SetRequestBytes EncodeSetRequest(const DeviceSetRequest& r) {
    SetRequestBytes out{};
    PutHeader(out.data(), kRequestSignature0, kRequestSignature1, kCommandSet);
    const uint32_t words[] = {r.UniqueIdLow, r.UniqueIdHigh, r.MachineId, r.IpAddress,
                              r.SubnetMask,  r.Gateway,      r.Port,      r.Language};
    for (size_t i = 0; i < 8; ++i) Put(&out[16 + 4 * i], words[i]);
    return out;
}

DiscoverBytes EncodeDiscoverResponse(const DeviceDiscoverResponse& r) {
    DiscoverBytes out{};
    PutHeader(out.data(), kReplySignature0, kReplySignature1, r.Command);
    Put(&out[16], r.UniqueIdLow);
    Put(&out[20], r.UniqueIdHigh);
    std::memcpy(&out[24], r.Reserved24.data(), 8);
    const uint32_t words[] = {r.MachineId, r.IpAddress,  r.SubnetMask, r.Gateway,
                              r.Port,      r.Reserved52, r.Language};
    for (size_t i = 0; i < 7; ++i) Put(&out[32 + 4 * i], words[i]);
    std::memcpy(&out[60], r.Reserved60.data(), 32);
    Put(&out[92], r.ServerIp);
    Put(&out[96], r.ServerPort);
    Put(&out[100], r.PrinterIp);
    std::memcpy(&out[104], r.FirmwareVersion.data(), kFirmwareVersionSize);
    return out;
}

std::optional<DeviceDiscoverResponse> DecodeDiscoverResponse(const uint8_t* p, size_t size) {
    if (size < kDiscoverResponseSize || !HasReplyHeader(p)) return std::nullopt;
    DeviceDiscoverResponse r;
    r.Command = Get(p + 12);
    r.UniqueIdLow = Get(p + 16);
    r.UniqueIdHigh = Get(p + 20);
    std::memcpy(r.Reserved24.data(), p + 24, 8);
    r.MachineId = Get(p + 32);
    r.IpAddress = Get(p + 36);
    r.SubnetMask = Get(p + 40);
    r.Gateway = Get(p + 44);
    r.Port = Get(p + 48);
    r.Reserved52 = Get(p + 52);
    r.Language = Get(p + 56);
    std::memcpy(r.Reserved60.data(), p + 60, 32);
    r.ServerIp = Get(p + 92);
    r.ServerPort = Get(p + 96);
    r.PrinterIp = Get(p + 100);
    std::memcpy(r.FirmwareVersion.data(), p + 104, kFirmwareVersionSize);
    return r;
}

bool IsSetAck(const uint8_t* p, size_t size) {
    return size >= kSetAckSize && HasReplyHeader(p) && Get(p + 12) == (kCommandSet | kAnswerBit);
}

std::string UniqueIdText(uint32_t low, uint32_t high) {
    char text[20];
    std::snprintf(text, sizeof text, "%08X-%08X", low, high);
    return text;
}

std::string AddressText(uint32_t a) {
    char text[20];
    std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", a >> 24, (a >> 16) & 0xFF,
                  (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

std::string FirmwareText(const DeviceDiscoverResponse& r) {
    const char* text = r.FirmwareVersion.data();
    return std::string(text, strnlen(text, kFirmwareVersionSize));
}

}  // namespace zentrim
