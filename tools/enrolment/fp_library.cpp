#include "fp_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace ravix {

std::filesystem::path EnginePath(const std::filesystem::path& programFolder) {
    const char* set = std::getenv("RAVIX_ENGINE");
    return set && *set ? std::filesystem::path(set) : programFolder / "libNPX.so";
}

FpLibrary::~FpLibrary() {
    Unload();
}

bool FpLibrary::Load(const std::filesystem::path& path) {
    Unload();
    // A path, never a bare name: the library must not be looked up elsewhere.
    handle_ = ::dlopen(std::filesystem::absolute(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    entry_ = reinterpret_cast<FpEntry>(::dlsym(handle_, "fp"));
    if (!entry_) Unload();
    return entry_ != nullptr;
}

void FpLibrary::Unload() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
}

}  // namespace ravix
