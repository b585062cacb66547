#include "finger_file.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace ravix {

TemplateFile::TemplateRecord FingerRecord(
    uint32_t userId, std::span<const uint8_t, TemplateFile::kTemplateSize> merged) {
    std::array<uint8_t, TemplateFile::kTemplateSize> bytes;
    std::copy(merged.begin(), merged.end(), bytes.begin());
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(userId >> (8 * i));
    return TemplateFile::BuildTemplateRecord(bytes);
}

std::filesystem::path FingerFilePath(const std::filesystem::path& programFolder,
                                     TemplateFile::Finger finger, uint32_t userId) {
    // The name is rebuilt from the number alone, never taken from the argument.
    return *TemplateFile::TemplateFilePath(programFolder, finger, std::to_string(userId));
}

bool SaveFinger(const std::filesystem::path& programFolder, TemplateFile::Finger finger,
                uint32_t userId, std::span<const uint8_t, TemplateFile::kTemplateSize> merged,
                std::string* error) {
    const std::filesystem::path path = FingerFilePath(programFolder, finger, userId);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    return TemplateFile::WriteTemplateFile(path, FingerRecord(userId, merged), error);
}

}  // namespace ravix
