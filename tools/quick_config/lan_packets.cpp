/*
 * Converts the LAN packets to and from records at fixed byte offsets, independent of the layout of
 * the structs in memory. PutHeader and HasReplyHeader deal with the common prefix, in which
 * requests and replies carry different signatures. EncodeDiscoverResponse and
 * DecodeDiscoverResponse mirror each other, so an offset changed in one must change in the other.
 * The remaining functions turn values into display text.
 */
#include "lan_packets.h"

#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"

namespace zentrim {

namespace {

void PutHeader(uint8_t* p, uint32_t sig0, uint32_t sig1, uint32_t command) {
    platform::PutLe32(p, sig0);
    platform::PutLe32(p + 4, sig1);
    platform::PutLe32(p + 8, kLanMarker);
    platform::PutLe32(p + 12, command);
}

// Reads 12 bytes without checking, so both callers test the size first and rely on short-circuit
// evaluation.
bool HasReplyHeader(const uint8_t* p) {
    return platform::GetLe32(p) == kReplySignature0 &&
           platform::GetLe32(p + 4) == kReplySignature1 && platform::GetLe32(p + 8) == kLanMarker;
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
    // Word i lands at 16 + 4 * i: Port, index 6, at byte 40 and Language, index 7, at 44, which
    // fills the 48 bytes exactly.
    for (size_t i = 0; i < 8; ++i) platform::PutLe32(&out[16 + 4 * i], words[i]);
    return out;
}

DiscoverBytes EncodeDiscoverResponse(const DeviceDiscoverResponse& r) {
    DiscoverBytes out{};
    PutHeader(out.data(), kReplySignature0, kReplySignature1, r.Command);
    platform::PutLe32(&out[16], r.UniqueIdLow);
    platform::PutLe32(&out[20], r.UniqueIdHigh);
    // Reserved bytes are carried over unchanged, so decoding and encoding again gives the same
    // packet.
    std::memcpy(&out[24], r.Reserved24.data(), 8);
    const uint32_t words[] = {r.MachineId, r.IpAddress,  r.SubnetMask, r.Gateway,
                              r.Port,      r.Reserved52, r.Language};
    // Seven words from byte 32 end at byte 60, just where the next reserved block starts.
    for (size_t i = 0; i < 7; ++i) platform::PutLe32(&out[32 + 4 * i], words[i]);
    std::memcpy(&out[60], r.Reserved60.data(), 32);
    platform::PutLe32(&out[92], r.ServerIp);
    platform::PutLe32(&out[96], r.ServerPort);
    platform::PutLe32(&out[100], r.PrinterIp);
    std::memcpy(&out[104], r.FirmwareVersion.data(), kFirmwareVersionSize);
    return out;
}

std::optional<DeviceDiscoverResponse> DecodeDiscoverResponse(const uint8_t* p, size_t size) {
    if (size < kDiscoverResponseSize || !HasReplyHeader(p)) return std::nullopt;
    DeviceDiscoverResponse r;
    r.Command = platform::GetLe32(p + 12);
    r.UniqueIdLow = platform::GetLe32(p + 16);
    r.UniqueIdHigh = platform::GetLe32(p + 20);
    std::memcpy(r.Reserved24.data(), p + 24, 8);
    r.MachineId = platform::GetLe32(p + 32);
    r.IpAddress = platform::GetLe32(p + 36);
    r.SubnetMask = platform::GetLe32(p + 40);
    r.Gateway = platform::GetLe32(p + 44);
    r.Port = platform::GetLe32(p + 48);
    r.Reserved52 = platform::GetLe32(p + 52);
    r.Language = platform::GetLe32(p + 56);
    std::memcpy(r.Reserved60.data(), p + 60, 32);
    r.ServerIp = platform::GetLe32(p + 92);
    r.ServerPort = platform::GetLe32(p + 96);
    r.PrinterIp = platform::GetLe32(p + 100);
    std::memcpy(r.FirmwareVersion.data(), p + 104, kFirmwareVersionSize);
    return r;
}

bool IsSetAck(const uint8_t* p, size_t size) {
    return size >= kSetAckSize && HasReplyHeader(p) &&
           platform::GetLe32(p + 12) == (kCommandSet | kAnswerBit);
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
    // A full field has no zero byte, so the search for the end is bounded by the field size.
    return std::string(text, strnlen(text, kFirmwareVersionSize));
}

}  // namespace zentrim
