// The fingerprint engine, loaded at run time: a shared library whose entry point "fp" takes a
// command and three arguments.
#pragma once

#include <filesystem>
#include <string>

#include "enrolment.h"

namespace ravix {

// RAVIX_ENGINE when set, else libNPX.so in the program folder.
std::filesystem::path EnginePath(const std::filesystem::path& programFolder);

class FpLibrary {
  public:
    FpLibrary() = default;
    ~FpLibrary();
    FpLibrary(const FpLibrary&) = delete;
    FpLibrary& operator=(const FpLibrary&) = delete;

    // False when the library or its entry point cannot be had.
    bool Load(const std::filesystem::path& path);
    void Unload();
    FpEntry Entry() const { return entry_; }

  private:
    void* handle_ = nullptr;
    FpEntry entry_ = nullptr;
};

}  // namespace ravix
