// Firmware files: which transfer a terminal's type code takes, what the file must look like
// for it, and the limits the transfers keep. Pure functions over the file's first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdk {

enum class FirmwareGroup {
    Marked,  // a 4-byte mark, then the image; the image travels
    Plain,   // the image with its type word inside; the whole file travels
    Sector,  // a 16-byte header, then the image; the whole file travels
};

FirmwareGroup GroupOf(uint32_t typeCode);

constexpr size_t kMarkSize = 4;
constexpr size_t kPlainBufferSize = 135168;   // the plain transfer's work buffer
constexpr size_t kPlainTypeOffset = 0x20EC0;  // the plain image's type word
constexpr size_t kPlainMinimum = kPlainTypeOffset + 4;
constexpr size_t kSectorBufferSize = 524288;  // the sector transfer's work buffer
constexpr size_t kSectorHeaderSize = 16;
constexpr uint32_t kSectorMagic = 0xA55A4257;
// Lengths travel as 32-bit values.
constexpr uint64_t kMaxFirmwareLength = 0xFFFFFFFFull;

// The bytes to read from the start of a file of this length before its check.
size_t FirmwareHeadLength(FirmwareGroup group, uint64_t fileLength);

// Whether a file of fileLength bytes whose first FirmwareHeadLength bytes are head suits a
// terminal of typeCode. Files too short to hold what the check reads, or too long for a
// 32-bit length, do not.
bool FirmwareFileFits(uint32_t typeCode, const uint8_t* head, uint64_t fileLength);

// What the terminal may name as its piece size: between 1 and the transfer's buffer.
bool PieceSizeFits(FirmwareGroup group, uint32_t pieceSize);

// done x 100 / total in 64 bits, so that images above 42,949,672 bytes count right.
int32_t FirmwarePercent(uint64_t done, uint64_t total);

}  // namespace sdk
