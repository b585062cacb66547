#include "finger_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace ravix {

namespace {

// Creates the folder and every missing folder above it readable by its owner only, as the
// templates in them are: made so from the start, never widened by the umask and narrowed later.
bool MakeOwnerFolder(const std::filesystem::path& folder, std::error_code& ec) {
    if (std::filesystem::is_directory(folder, ec)) return true;
    ec.clear();
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeOwnerFolder(parent, ec)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

}  // namespace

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
    if (!MakeOwnerFolder(path.parent_path(), ec)) {
        if (error) *error = ec.message();
        return false;
    }
    return TemplateFile::WriteTemplateFile(path, FingerRecord(userId, merged), error);
}

}  // namespace ravix
