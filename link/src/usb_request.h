// The SCSI request that carries frame bytes to or from a terminal seen as a removable disk.
#pragma once

#include <scsi/sg.h>

#include <cstddef>
#include <cstdint>

namespace qz {

enum class UsbDirection { Read, Write };  // Read: terminal to PC

constexpr uint32_t kMaxUsbRequest = 65536;
constexpr size_t kUsbCdbSize = 10;

// The header points into the block beside it, so a request is built in place and never copied.
struct UsbRequest {
    UsbRequest() = default;
    UsbRequest(const UsbRequest&) = delete;
    UsbRequest& operator=(const UsbRequest&) = delete;

    sg_io_hdr_t hdr{};
    uint8_t cdb[kUsbCdbSize]{};
};

// Fills request for length bytes (1 to 65536) straight from or into buffer. The time-out goes
// in whole seconds, at least one.
void BuildUsbRequest(UsbRequest& request, void* buffer, uint32_t length, int timeoutMs,
                     UsbDirection direction);
// Whether the device completed the request with every byte moved.
bool UsbRequestDone(const UsbRequest& request);

}  // namespace qz
