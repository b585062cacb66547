/*
 * Builds and checks the link's fixed-layout frames in buffers that the caller owns. Each frame
 * opens with a two-byte marker and the machine id and closes with a 16-bit sum of all bytes before
 * it, numbers being little-endian. The builders therefore write the sum last, and the checkers
 * compare marker, id and sum before they accept anything. StaffValue reads without checking, so
 * CheckStaff must come first.
 */
#include "frames.h"

#include "platform/byte_order.h"

namespace qz {

namespace {
bool HasMarker(const uint8_t* in, Marker m) {
    return in[0] == m.b0 && in[1] == m.b1;
}
}  // namespace

// Keeps the low 16 bits: 300 bytes of 0xFF add up to 76500, which gives 10964. An empty range
// gives 0.
uint16_t ByteSum16(const uint8_t* bytes, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

// Key 0x11223344 is applied as 44, 33, 22, 11 and repeats. The pattern restarts with each call, so
// a buffer handled in pieces must be split at multiples of four.
void Scramble(uint8_t* bytes, size_t length, uint32_t key) {
    if (key == 0) return;
    uint8_t k[4];
    platform::PutLe32(k, key);
    for (size_t i = 0; i < length; ++i) bytes[i] ^= k[i & 3];
}

// On the wire p32 stands before p16, the reverse of the parameter order.
void BuildCommand(uint8_t out[kCmdSize], uint16_t machineId, uint16_t command, uint16_t p16,
                  uint32_t p32) {
    out[0] = kMarkCmd.b0;
    out[1] = kMarkCmd.b1;
    platform::PutLe16(out + 2, machineId);
    platform::PutLe16(out + 4, 0x1979);
    platform::PutLe16(out + 6, command);
    platform::PutLe32(out + 8, p32);
    platform::PutLe16(out + 12, p16);
    platform::PutLe16(out + 14, ByteSum16(out, 14));
}

bool CheckAck(const uint8_t in[kAckSize], uint16_t machineId) {
    return HasMarker(in, kMarkAck) && platform::GetLe16(in + 2) == machineId &&
           platform::GetLe16(in + 6) == ByteSum16(in, 6) && platform::GetLe16(in + 4) == 1;
}

bool CheckExe(const uint8_t in[kExeSize], uint16_t machineId, int16_t* result, int32_t* value) {
    if (!HasMarker(in, kMarkExe) || platform::GetLe16(in + 2) != machineId ||
        platform::GetLe16(in + 12) != ByteSum16(in, 12))
        return false;
    // The wire fields are unsigned; the cast turns 0xFFFF into -1.
    if (result) *result = static_cast<int16_t>(platform::GetLe16(in + 6));
    if (value) *value = static_cast<int32_t>(platform::GetLe32(in + 8));
    return true;
}

// out needs room for length + 6 bytes. With length 10 the payload fills bytes 4 to 13, the sum
// goes to 14 and the result is 16.
size_t BuildDataFrame(uint8_t* out, Marker marker, uint16_t machineId, const uint8_t* payload,
                      size_t length) {
    out[0] = marker.b0;
    out[1] = marker.b1;
    platform::PutLe16(out + 2, machineId);
    for (size_t i = 0; i < length; ++i) out[4 + i] = payload[i];
    platform::PutLe16(out + 4 + length, ByteSum16(out, 4 + length));
    return length + kDataOverhead;
}

bool CheckDataFrame(const uint8_t* in, size_t frameLength, Marker marker, uint16_t machineId) {
    // Without this bound, frameLength - 2 could wrap around to a huge size and the sum would read
    // far past the buffer.
    if (frameLength < kDataOverhead) return false;
    return HasMarker(in, marker) && platform::GetLe16(in + 2) == machineId &&
           platform::GetLe16(in + frameLength - 2) == ByteSum16(in, frameLength - 2);
}

void BuildStaff(uint8_t out[kStaffSize], Marker marker, uint16_t machineId, uint32_t value) {
    out[0] = marker.b0;
    out[1] = marker.b1;
    platform::PutLe16(out + 2, machineId);
    platform::PutLe32(out + 4, value);
    out[8] = 0xCC;
    out[9] = 0xCC;
    platform::PutLe16(out + 10, ByteSum16(out, 10));
}

bool CheckStaff(const uint8_t in[kStaffSize], Marker marker, uint16_t machineId) {
    return HasMarker(in, marker) && platform::GetLe16(in + 2) == machineId &&
           platform::GetLe16(in + 10) == ByteSum16(in, 10);
}

uint32_t StaffValue(const uint8_t in[kStaffSize]) {
    return platform::GetLe32(in + 4);
}

}  // namespace qz
