// A file on the PC that an operation reads, named by the caller in UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sdk {

// UTF-8 for the file system; nothing usable (empty) when the text holds a zero unit.
std::string PathFromUtf16(const std::u16string& path);

// A regular file opened for reading; anything else (missing, a folder, a device) stays closed.
class LocalFile {
  public:
    explicit LocalFile(const std::u16string& path);
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    uint64_t Length() const { return length_; }
    // Exactly length bytes from offset, or false; a file that shrank gives false, never a
    // shorter piece.
    bool ReadAt(uint64_t offset, void* buffer, size_t length) const;

  private:
    int fd_ = -1;
    uint64_t length_ = 0;
};

}  // namespace sdk
