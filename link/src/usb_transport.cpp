// USB disk backend of a link: the terminal is found among the removable volumes and spoken to
// with a vendor SCSI command, one request per transfer step.
#include "usb_transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "comm_base.h"
#include "platform/removable_volumes.h"
#include "platform/scsi.h"
#include "settings.h"
#include "trace.h"

namespace qz {

namespace {

constexpr uint64_t kTerminalVolumeBytes = 53248;
constexpr const char* kMarkerFile = "DEVICEINFO.txt";

// Size and marker file; a volume that is not mounted has no files to show.
bool IsTerminalVolume(const platform::RemovableVolume& v) {
    if (v.sizeBytes != kTerminalVolumeBytes || v.mountPoint.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(v.mountPoint) / kMarkerFile, ec);
}

}  // namespace

int OpenUsbDisk(CCommBase& link, uint32_t driveMask, int volumeCheck, const char* label,
                int probe) {
    // A reopen searches again: the handle it had must not be left behind.
    link.Close();
    const auto volumes = platform::FindRemovableVolumes(UsbSystemRoot());
    for (const platform::RemovableVolume& v : volumes) {
        if (!(driveMask & (1u << (v.letter - 'A')))) continue;
        if (v.kind != platform::DriveKind::Removable && v.kind != platform::DriveKind::CdRom)
            continue;
        if (volumeCheck && !IsTerminalVolume(v)) continue;
        if (label && *label && v.label.find(label) == std::string::npos) continue;
        // Non-blocking, so that a drive without a medium still opens.
        const int fd = ::open(v.scsiPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            LinkTrace("usb: %c: (%s) cannot be opened: %s\r\n", v.letter, v.scsiPath.c_str(),
                      std::strerror(errno));
            continue;
        }
        UsbTransport& usb = link.Use<UsbTransport>();
        usb.Adopt(fd);
        if (probe && !link.Probe()) {
            LinkTrace("usb: %c: (%s) does not answer the probe\r\n", v.letter, v.name.c_str());
            link.Close();
            continue;
        }
        // A reopen finds the letter it had: other threads match it under the registry's lock
        // while this one reopens without it, so it is not written again.
        if (usb.DriveLetter() != v.letter) usb.SetDriveLetter(v.letter);
        return 1;
    }
    return 0;
}

uint32_t UsbTransport::Read(void* buffer, uint32_t length, int timeoutMs) {
    return Transfer(buffer, length, timeoutMs, UsbDirection::Read);
}

uint32_t UsbTransport::Write(const void* data, uint32_t length, int timeoutMs) {
    // The device only reads from the buffer in this direction.
    return Transfer(const_cast<void*>(data), length, timeoutMs, UsbDirection::Write);
}

uint32_t UsbTransport::Transfer(void* buffer, uint32_t length, int timeoutMs,
                                UsbDirection direction) {
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t remaining = length;
    while (remaining > 0) {
        const uint32_t request = std::min(remaining, kMaxUsbRequest);
        if (ScsiCommand(p, request, timeoutMs, direction) != request) break;
        remaining -= request;
        p += request;
        if (!link_.ReportProgress(length - remaining, length)) break;
    }
    return remaining == 0 ? length : 0;
}

uint32_t UsbTransport::ScsiCommand(void* buffer, uint32_t length, int timeoutMs,
                                   UsbDirection direction) {
    if (fd_ < 0 || length == 0 || length > kMaxUsbRequest) return 0;
    UsbRequest request;
    BuildUsbRequest(request, buffer, length, timeoutMs, direction);
    if (!platform::CurrentScsi().Send(fd_, request.hdr)) {
        LinkTrace("usb: request refused: %s\r\n", std::strerror(errno));
        return 0;
    }
    if (!UsbRequestDone(request)) {
        LinkTrace("usb: request failed: status %u host %u driver %u, %d bytes short\r\n",
                  request.hdr.status, request.hdr.host_status, request.hdr.driver_status,
                  request.hdr.resid);
        return 0;
    }
    return length;
}

int UsbTransport::Reopen() {
    const char letter = driveLetter_;
    if (letter < 'A' || letter > 'Z') return 0;
    return OpenUsbDisk(link_, 1u << (letter - 'A'), 0, nullptr, 0);
}

void UsbTransport::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace qz
