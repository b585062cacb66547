// Fixed frames of the terminal link protocol: building and checking, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

constexpr size_t kCmdSize = 16;
constexpr size_t kAckSize = 8;
constexpr size_t kExeSize = 14;
constexpr size_t kStaffSize = 12;
constexpr size_t kMaxDataPayload = 1020;
constexpr size_t kDataOverhead = 6;  // marker, machine id, sum
constexpr size_t kMaxDataFrame = kMaxDataPayload + kDataOverhead;

constexpr uint16_t kCmdProbe = 0x51;
constexpr uint16_t kCmdLogin = 0x52;

// Two-byte markers, first byte first on the wire.
struct Marker {
    uint8_t b0, b1;
};
constexpr Marker kMarkCmd{0x55, 0xAA};   // vCMD, staff extended command
constexpr Marker kMarkAck{0x5A, 0xA5};   // vACK
constexpr Marker kMarkExe{0xAA, 0x55};   // vEXE, staff positive acknowledgement
constexpr Marker kMarkData{0x5A, 0xA5};  // data frames the PC sends, big-data chunks, staff trailer
constexpr Marker kMarkDataIn{0xA5, 0x5A};    // single data frame read by RecData
constexpr Marker kMarkStaffNak{0xA5, 0x5A};  // staff negative acknowledgement

uint16_t ByteSum16(const uint8_t* bytes, size_t length);

// XOR with the little-endian bytes of key; its own inverse.
void Scramble(uint8_t* bytes, size_t length, uint32_t key);

void BuildCommand(uint8_t out[kCmdSize], uint16_t machineId, uint16_t command, uint16_t p16,
                  uint32_t p32);
// True only for a well-formed vACK of this machine whose result is 1.
bool CheckAck(const uint8_t in[kAckSize], uint16_t machineId);
// True for a well-formed vEXE of this machine; result and value are filled only then.
bool CheckExe(const uint8_t in[kExeSize], uint16_t machineId, int16_t* result, int32_t* value);

// Returns the frame length, payload + 6. payload may be null when length is 0.
size_t BuildDataFrame(uint8_t* out, Marker marker, uint16_t machineId, const uint8_t* payload,
                      size_t length);
// frameLength includes the 6 bytes of overhead.
bool CheckDataFrame(const uint8_t* in, size_t frameLength, Marker marker, uint16_t machineId);

void BuildStaff(uint8_t out[kStaffSize], Marker marker, uint16_t machineId, uint32_t value);
bool CheckStaff(const uint8_t in[kStaffSize], Marker marker, uint16_t machineId);
uint32_t StaffValue(const uint8_t in[kStaffSize]);

}  // namespace qz
