/*
 * Sorts a terminal's type code into one of three transfer groups and judges from a file's length
 * and opening bytes whether it suits that terminal. The group sets how much to read: the caller
 * fetches FirmwareHeadLength bytes, then passes them to FirmwareFileFits, which works out the
 * group again from the same code. The piece-size and percentage helpers serve the transfer that
 * follows. No state is kept between calls.
 */
#include "firmware_file.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "records.h"

namespace sdk {

namespace {

// The marked-file types and their marks: the type in the high half, "FW" in the low.
struct Mark {
    uint32_t type, mark;
};
constexpr Mark kMarks[] = {
    {6000, 0x60004657},
    {6100, 0x61004657},
    {6101, 0x61014657},
};

const Mark* MarkOf(uint32_t typeCode) {
    for (const Mark& m : kMarks)
        if (m.type == typeCode) return &m;
    return nullptr;
}

}  // namespace

FirmwareGroup GroupOf(uint32_t typeCode) {
    if (MarkOf(typeCode)) return FirmwareGroup::Marked;
    const uint32_t high = typeCode >> 16;
    if (high == 0x6520 || high == 0x6521) return FirmwareGroup::Plain;
    // Every code outside the mark table and the two plain halves lands here, so an unknown type is
    // turned away only later, by the header check.
    return FirmwareGroup::Sector;
}

size_t FirmwareHeadLength(FirmwareGroup group, uint64_t fileLength) {
    switch (group) {
        case FirmwareGroup::Marked:
            return kMarkSize;
        case FirmwareGroup::Plain:
            return static_cast<size_t>(std::min<uint64_t>(fileLength, kPlainBufferSize));
        case FirmwareGroup::Sector:
            return kSectorHeaderSize;
    }
    return 0;
}

bool FirmwareFileFits(uint32_t typeCode, const uint8_t* head, uint64_t fileLength) {
    if (fileLength > kMaxFirmwareLength) return false;
    switch (GroupOf(typeCode)) {
        case FirmwareGroup::Marked:
            // A mark with no image behind it would announce an empty upgrade.
            return fileLength > kMarkSize && platform::GetLe32(head) == MarkOf(typeCode)->mark;
        case FirmwareGroup::Plain:
            // The length test must come first: it keeps the read at kPlainTypeOffset inside head.
            // The mask drops the low byte, so 0x65200112 matches 0x65200145 but not 0x65200212.
            return fileLength >= kPlainMinimum &&
                   ((platform::GetLe32(head + kPlainTypeOffset) ^ typeCode) & 0xFFFFFF00u) == 0;
        case FirmwareGroup::Sector:
            return fileLength >= kSectorHeaderSize && platform::GetLe32(head) == kSectorMagic &&
                   (platform::GetLe32(head + 12) >> 16) == (typeCode >> 16);
    }
    return false;
}

bool PieceSizeFits(FirmwareGroup group, uint32_t pieceSize) {
    if (pieceSize == 0) return false;
    switch (group) {
        case FirmwareGroup::Marked:
            return true;  // pieces come out of the whole image held in memory
        case FirmwareGroup::Plain:
            return pieceSize <= kPlainBufferSize;
        case FirmwareGroup::Sector:
            return pieceSize <= kSectorBufferSize;
    }
    return false;
}

int32_t FirmwarePercent(uint64_t done, uint64_t total) {
    // Rounds down, so 2 of 3 gives 66; a zero total gives 0 instead of dividing by zero.
    return total ? static_cast<int32_t>(done * 100 / total) : 0;
}

}  // namespace sdk
