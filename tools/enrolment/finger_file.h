// One enrolled finger's template file: the merged template with the user ID in its first word,
// as the record the management program reads, replacing the file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "templates/template_file.h"

namespace ravix {

// The record of a merged template for the user.
TemplateFile::TemplateRecord FingerRecord(
    uint32_t userId, std::span<const uint8_t, TemplateFile::kTemplateSize> merged);

// programFolder/FingerTemplete[1]/<8-digit ID>.dat
std::filesystem::path FingerFilePath(const std::filesystem::path& programFolder,
                                     TemplateFile::Finger finger, uint32_t userId);

// Writes the record into the finger's file, creating its folder (0700) when missing; false with
// the reason in *error.
bool SaveFinger(const std::filesystem::path& programFolder, TemplateFile::Finger finger,
                uint32_t userId, std::span<const uint8_t, TemplateFile::kTemplateSize> merged,
                std::string* error);

}  // namespace ravix
