// The terminal's own view of the link frames. Kept apart from the library's frame code on
// purpose: a mistake made the same way on both sides would otherwise go unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_order.h"

namespace fake::wire {

// Markers as they appear on the wire, first byte in the high half.
constexpr uint16_t kMarkCommand = 0x55AA;  // vCMD, staff command
constexpr uint16_t kMarkAck = 0x5AA5;      // vACK, data frames from the PC, big data chunks
constexpr uint16_t kMarkExe = 0xAA55;      // vEXE
constexpr uint16_t kMarkFrame = 0xA55A;    // single data frame to the PC
constexpr uint16_t kMarkStaffAck = 0xAA55;
constexpr uint16_t kMarkStaffNack = 0xA55A;
constexpr uint16_t kMarkTrailer = 0x5AA5;

constexpr uint16_t kCmdMagic = 0x1979;
constexpr size_t kCmdSize = 16;
constexpr size_t kAckSize = 8;
constexpr size_t kExeSize = 14;
constexpr size_t kStaffSize = 12;
constexpr size_t kFrameOverhead = 6;
constexpr size_t kMaxPayload = 1020;

inline uint16_t Sum16(const uint8_t* p, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<uint16_t>(s);
}

inline void PutMark(uint8_t* p, uint16_t mark) {
    p[0] = static_cast<uint8_t>(mark >> 8);
    p[1] = static_cast<uint8_t>(mark);
}
inline bool HasMark(const uint8_t* p, uint16_t mark) {
    return p[0] == static_cast<uint8_t>(mark >> 8) && p[1] == static_cast<uint8_t>(mark);
}

// XOR with the key's bytes, lowest first; its own inverse.
inline void Scramble(uint8_t* p, size_t n, uint32_t key) {
    uint8_t k[4];
    platform::PutLe32(k, key);
    for (size_t i = 0; i < n; ++i) p[i] ^= k[i % 4];
}

// Every frame ends in the sum of all bytes before it.
inline void Seal(std::vector<uint8_t>& f) {
    platform::PutLe16(f.data() + f.size() - 2, Sum16(f.data(), f.size() - 2));
}
inline bool SumOk(const uint8_t* p, size_t size) {
    return size >= 2 && platform::GetLe16(p + size - 2) == Sum16(p, size - 2);
}

inline std::vector<uint8_t> MakeAck(uint16_t id, uint16_t result) {
    std::vector<uint8_t> f(kAckSize);
    PutMark(f.data(), kMarkAck);
    platform::PutLe16(&f[2], id);
    platform::PutLe16(&f[4], result);
    Seal(f);
    return f;
}

inline std::vector<uint8_t> MakeExe(uint16_t id, int16_t result, uint32_t value) {
    std::vector<uint8_t> f(kExeSize);
    PutMark(f.data(), kMarkExe);
    platform::PutLe16(&f[2], id);
    platform::PutLe16(&f[6], static_cast<uint16_t>(result));
    platform::PutLe32(&f[8], value);
    Seal(f);
    return f;
}

inline std::vector<uint8_t> MakeFrame(uint16_t mark, uint16_t id, const uint8_t* payload,
                                      size_t n) {
    std::vector<uint8_t> f(n + kFrameOverhead);
    PutMark(f.data(), mark);
    platform::PutLe16(&f[2], id);
    for (size_t i = 0; i < n; ++i) f[4 + i] = payload[i];
    Seal(f);
    return f;
}

inline std::vector<uint8_t> MakeStaff(uint16_t mark, uint16_t id, uint32_t value) {
    std::vector<uint8_t> f(kStaffSize);
    PutMark(f.data(), mark);
    platform::PutLe16(&f[2], id);
    platform::PutLe32(&f[4], value);
    f[8] = 0xCC;
    f[9] = 0xCC;
    Seal(f);
    return f;
}

// Marker, machine id and sum; the rest is up to the caller.
inline bool Checks(const uint8_t* p, size_t size, uint16_t mark, uint16_t id) {
    return size >= kFrameOverhead && HasMark(p, mark) && platform::GetLe16(p + 2) == id &&
           SumOk(p, size);
}

inline bool IsCommand(const uint8_t* p, uint16_t id) {
    return Checks(p, kCmdSize, kMarkCommand, id) && platform::GetLe16(p + 4) == kCmdMagic;
}

// Whether the first 12 bytes can still grow into a vCMD, so that it is worth reading on.
inline bool LooksLikeCommandStart(const uint8_t* p) {
    return HasMark(p, kMarkCommand) && platform::GetLe16(p + 4) == kCmdMagic;
}

}  // namespace fake::wire
