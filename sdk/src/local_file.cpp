/*
 * Opens a caller's file by its UTF-16 name and reads exact byte ranges from it. The constructor
 * converts the name to UTF-8, opens it and records the length once; a failure at any of these
 * steps leaves the object closed, which callers learn from IsOpen. Reads carry their own offset,
 * so they share no file position and may come in any order.
 */
#include "local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"

namespace sdk {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string PathFromUtf16(const std::u16string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        char32_t c = path[i];
        // A zero would cut the name short and open some other file.
        if (c == 0) return {};
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
            path[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra ++i skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner becomes the replacement character, since UTF-8 has
            // no form for it.
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

LocalFile::LocalFile(const std::u16string& path) {
    const std::string name = PathFromUtf16(path);
    if (name.empty()) return;
    const int fd = platform::OpenRegularFile(name.c_str(), O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    // Set only once the length is known, so an open file always has a valid length_.
    fd_ = fd;
    length_ = static_cast<uint64_t>(st.st_size);
}

LocalFile::~LocalFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalFile::ReadAt(uint64_t offset, void* buffer, size_t length) const {
    if (fd_ < 0) return false;
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended before the range did; the buffer may already be partly filled.
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace sdk
