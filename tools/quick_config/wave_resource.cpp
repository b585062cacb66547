// The wave-resource upload: the file's size, then segments of the size the terminal names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "device_setter.h"
#include "platform/byte_order.h"
#include "platform/regular_file.h"
#include "qzpccomm_binding.h"

namespace zentrim {

namespace {

constexpr uint32_t kWaveSignature = 0x57524553;  // "SERW"
constexpr const char* kWriteFailed = "Failed to write";

// Fills bytes from the file at offset; false when the file ends first or cannot be read.
bool ReadAt(int fd, uint32_t offset, std::vector<uint8_t>& bytes) {
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t{offset} + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

unsigned UploadPercent(uint32_t offset, uint32_t size) {
    // In 64 bits: offset times 100 overflows 32 bits past 42 MB.
    return size == 0 ? 0 : static_cast<unsigned>(uint64_t{offset} * 100 / size);
}

int CDeviceSetter::WriteWavResource(const std::string& path, std::string& status,
                                    const std::function<void()>& show) {
    CDeviceConnection connection(record_.MachineId, record_.IpAddress, record_.Port);
    if (!connection.IsConnected()) {
        status = kFailedToConnect;
        return 0;
    }
    // Read a segment at a time, never mapped: a file that shrinks while it is sent would end
    // the program on a page past its end. A FIFO or device in its place is refused unopened.
    const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
    struct stat st {};
    // The size travels as 32 bits: a larger file cannot be announced.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size > off_t{UINT32_MAX}) {
        if (fd >= 0) ::close(fd);
        status = "Failed to open the file";
        return 0;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    std::vector<uint8_t> piece(4);
    if (size < 4 || !ReadAt(fd, 0, piece) || platform::GetLe32(piece.data()) != kWaveSignature) {
        status = "Invalid file";
        return 0;
    }
    const qz::QzpccommApi& link = *qz::BindQzpccomm();
    uint8_t sizeBytes[4];
    platform::PutLe32(sizeBytes, size);
    uint16_t result = 0;
    uint32_t segment = 0;
    // A segment size of 0 would never move the offset: the terminal is taken as refusing.
    if (!link.SendCommandX(kCommandWaveResource, 0, 0, kLinkTimeoutMs) ||
        !link.SendDataX(sizeBytes, sizeof sizeBytes) ||
        !link.RecExeResultX(&result, &segment, kLinkTimeoutMs) || result == 0 || segment == 0) {
        status = kWriteFailed;
        return 0;
    }
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t count = std::min(segment, size - offset);
        uint32_t value = 0;
        piece.resize(count);
        // A file that ends early fails the upload as a refused segment does.
        if (!ReadAt(fd, offset, piece) || !link.SendBigDataX(piece.data(), count) ||
            !link.RecExeResultX(&result, &value, kLinkTimeoutMs) || result == 0) {
            status = kWriteFailed;
            return 0;
        }
        char text[64];
        std::snprintf(text, sizeof text, "WavResource Updrading %3u%% ...",
                      UploadPercent(offset, size));
        status = text;
        if (show) show();
        offset += count;
    }
    status = "Write OK";
    return 1;
}

}  // namespace zentrim
