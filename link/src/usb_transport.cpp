// USB disk transport. This build finds no USB terminal yet: the search always fails.
#include <unistd.h>

#include "comm_base.h"
#include "trace.h"

namespace qz {

int CCommBase::OpenUsbDisk(uint32_t, int, const char*, int) {
    LinkTrace("usb: no USB disk transport in this build\r\n");
    return 0;
}

uint32_t CCommBase::UsbRead(void*, uint32_t, int) {
    return 0;
}
uint32_t CCommBase::UsbWrite(const void*, uint32_t, int) {
    return 0;
}

void CCommBase::CloseUsbDisk() {
    if (volumeFd < 0) return;
    ::close(volumeFd);
    volumeFd = -1;
}

}  // namespace qz
