// The enrolment record and user-info block as the device operations take them: arrays of
// 32-bit integers, the record read and written by byte offset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "data/device_control.h"
#include "templates/template_file.h"

namespace enrolment {

inline constexpr size_t kEnrollBytes = device::kEnrollInts * 4;  // 2864
inline constexpr size_t kTempIdWord = 0;
inline constexpr size_t kCardFlag = 4;
inline constexpr size_t kFirstFingerFlag = 8;
inline constexpr size_t kSecondFingerFlag = 12;
inline constexpr size_t kTempIdNumberWord = 16;
inline constexpr size_t kManagerFlag = 20;
inline constexpr size_t kCardBytes = 24;
inline constexpr size_t kCardByteCount = 8;
inline constexpr size_t kFirstFingerBlock = 32;
inline constexpr size_t kSecondFingerBlock = kFirstFingerBlock + TemplateFile::kRecordSize;
static_assert(kSecondFingerBlock + TemplateFile::kRecordSize == kEnrollBytes);

// Where each finger's flag and template block lie.
struct FingerPlace {
    TemplateFile::Finger which;
    size_t flag;
    size_t block;
};
inline constexpr FingerPlace kFingers[] = {
    {TemplateFile::Finger::First, kFirstFingerFlag, kFirstFingerBlock},
    {TemplateFile::Finger::Second, kSecondFingerFlag, kSecondFingerBlock},
};

// What a record without a card carries in its card bytes.
inline constexpr std::array<uint8_t, kCardByteCount> kNoCardBytes = {0, 0, 0, 0, 1, 0, 0, 0};

// Both areas start zeroed, so nothing of an earlier user is carried over.
struct EnrollRecord {
    std::array<int32_t, device::kEnrollInts> ints{};

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(ints.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(ints.data()); }
    int32_t Word(size_t offset) const {
        int32_t w;
        std::memcpy(&w, bytes() + offset, 4);
        return w;
    }
    void SetWord(size_t offset, int32_t w) { std::memcpy(bytes() + offset, &w, 4); }
    std::span<const uint8_t> Span(size_t offset, size_t n) const { return {bytes() + offset, n}; }
    void Put(size_t offset, std::span<const uint8_t> from) {
        std::memcpy(bytes() + offset, from.data(), from.size());
    }
};

struct UserInfoBlock {
    std::array<int32_t, device::kUserInfoInts> ints{};  // TimeZoneNo1, TimeZoneNo2, mode, class
};

}  // namespace enrolment
