#include "usb_request.h"

#include <algorithm>

namespace qz {

namespace {
constexpr uint8_t kVendorCommand = 0xEF;
constexpr uint8_t kFromTerminal = 0xFF;
constexpr uint8_t kToTerminal = 0xFE;
}  // namespace

void BuildUsbRequest(UsbRequest& request, void* buffer, uint32_t length, int timeoutMs,
                     UsbDirection direction) {
    const bool read = direction == UsbDirection::Read;
    request.hdr = sg_io_hdr_t{};
    std::fill_n(request.cdb, kUsbCdbSize, 0);
    // The data phase's length, not the command block, tells the terminal how much moves.
    request.cdb[0] = kVendorCommand;
    request.cdb[1] = read ? kFromTerminal : kToTerminal;

    sg_io_hdr_t& h = request.hdr;
    h.interface_id = 'S';
    h.dxfer_direction = read ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    h.cmd_len = kUsbCdbSize;
    h.cmdp = request.cdb;
    h.dxfer_len = length;
    h.dxferp = buffer;
    h.mx_sb_len = 0;
    h.sbp = nullptr;
    h.timeout = static_cast<unsigned>(std::max(timeoutMs / 1000, 1)) * 1000u;
}

bool UsbRequestDone(const UsbRequest& request) {
    const sg_io_hdr_t& h = request.hdr;
    // A short data phase is a failure: the frame layer counts bytes, not requests.
    return h.status == 0 && h.host_status == 0 && h.driver_status == 0 && h.resid == 0;
}

}  // namespace qz
