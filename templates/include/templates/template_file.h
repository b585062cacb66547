// The finger block of an enrolment record, stored alone as one template file per finger under
// the program folder. Plain C++ (no Qt).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TemplateFile {

inline constexpr size_t kMagicOffset = 0;
inline constexpr size_t kTemplateOffset = 8;
inline constexpr size_t kTemplateSize = 1404;
inline constexpr size_t kChecksumOffset = kTemplateOffset + kTemplateSize;  // 1412
inline constexpr size_t kRecordSize = kChecksumOffset + 4;                  // 1416
inline constexpr std::array<uint8_t, 8> kMagic = {'Q', 'u', 'o', 'r', 'i', 'd', 'a', 'n'};

// Magic, template, little-endian sum of the template's 351 little-endian words.
using TemplateRecord = std::array<uint8_t, kRecordSize>;

// Sum modulo 2^32 of the little-endian 32-bit words of bytes; a last partial word is ignored.
uint32_t TemplateChecksum(std::span<const uint8_t> bytes);

TemplateRecord BuildTemplateRecord(std::span<const uint8_t, kTemplateSize> templateBytes);

enum class RecordCheck { Ok, BadMagic, BadChecksum };
RecordCheck CheckTemplateRecord(const TemplateRecord& record);

inline constexpr std::string_view kFirstFingerFolder = "FingerTemplete";
inline constexpr std::string_view kSecondFingerFolder = "FingerTemplete1";

enum class Finger { First, Second };

// "00000042.dat" for "42" or "00000042": the user ID must be decimal digits whose value has at
// most 8 digits; anything else (it becomes a path component) is refused.
std::optional<std::string> TemplateFileName(std::string_view userId);

// programFolder/FingerTemplete[1]/<name>; nullopt when the user ID is refused.
std::optional<std::filesystem::path> TemplateFilePath(const std::filesystem::path& programFolder,
                                                      Finger finger, std::string_view userId);

enum class ReadStatus {
    Record,        // 1416 bytes with magic and checksum
    BareTemplate,  // 1404 bytes, wrapped into a record
    Missing,
    Unreadable,
    BadLength,  // any other length, empty included
    BadMagic,
    BadChecksum,
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    TemplateRecord record{};  // all zero unless status is Record or BareTemplate

    bool ok() const { return status == ReadStatus::Record || status == ReadStatus::BareTemplate; }
};

ReadResult ReadTemplateFile(const std::filesystem::path& path);

// Replaces the file with exactly the record's 1416 bytes, as given (no check): a batch of one.
// Returns false with the reason in *error when given; the folder must exist.
bool WriteTemplateFile(const std::filesystem::path& path, const TemplateRecord& record,
                       std::string* error = nullptr);

// Template files replaced together, with few flushes of the disk. Flush writes each record to
// a temporary file beside its place and flushes it, all of them at the same time (one flush of
// the disk serves many files, where one after another each waits for its own), then renames
// each over its place and flushes each folder once. Readers never see a half or over-long file,
// and a kill or a power cut at any moment leaves each file old and whole or new and whole.
// What a killed batch leaves beside them goes with the next batch that finds no other batch of
// any program writing into that folder. Nothing touches the disk before Flush; a batch dropped
// unflushed leaves the old files.
class TemplateBatch {
  public:
    void Add(const std::filesystem::path& path, const TemplateRecord& record);
    size_t Size() const { return files_.size(); }

    // What failed for each file added, in order: empty once the file is in place and on the
    // disk. A file that could not be written, flushed or renamed keeps its old one, and nothing
    // is left beside it. The batch is empty afterwards.
    std::vector<std::string> Flush();

  private:
    struct Pending {
        std::filesystem::path path;
        TemplateRecord record;
    };
    std::vector<Pending> files_;
};

}  // namespace TemplateFile
