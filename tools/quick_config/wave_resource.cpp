// The wave-resource upload: the file's size, then segments of the size the terminal names.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "device_setter.h"
#include "platform/byte_order.h"
#include "qzpccomm_binding.h"

namespace zentrim {

namespace {

constexpr uint32_t kWaveSignature = 0x57524553;  // "SERW"
constexpr const char* kWriteFailed = "Failed to write";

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
    // Mapped, not copied: the segments go to the socket straight from the page cache.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The size travels as 32 bits: a larger file cannot be announced.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > off_t{UINT32_MAX}) {
        if (fd >= 0) ::close(fd);
        status = "Failed to open the file";
        return 0;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    void* mapped =
        length ? ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
    ::close(fd);
    if (mapped == MAP_FAILED) {
        status = "Failed to open the file";
        return 0;
    }
    const std::unique_ptr<void, std::function<void(void*)>> unmap(
        mapped, [length](void* p) { ::munmap(p, length); });
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(mapped), length);
    if (bytes.size() < 4 || platform::GetLe32(bytes.data()) != kWaveSignature) {
        status = "Invalid file";
        return 0;
    }
    const qz::QzpccommApi& link = *qz::BindQzpccomm();
    const uint32_t size = static_cast<uint32_t>(bytes.size());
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
        if (!link.SendBigDataX(bytes.data() + offset, count) ||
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
