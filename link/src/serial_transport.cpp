// Serial transport. This build opens no serial port yet: the open fails at its first step.
#include <unistd.h>

#include "comm_base.h"
#include "trace.h"

namespace qz {

int CCommBase::OpenSerial(int port, int baud, OpenStep* failed) {
    LinkTrace("serial: COM%d at %d: no serial transport in this build\r\n", port, baud);
    if (failed) *failed = OpenStep::PortOpen;
    return 0;
}

uint32_t CCommBase::SerialRead(void*, uint32_t, int) {
    return 0;
}
uint32_t CCommBase::SerialWrite(const void*, uint32_t, int) {
    return 0;
}
int CCommBase::WakeUp() {
    return 0;
}

void CCommBase::CloseSerial() {
    if (serialFd < 0) return;
    ::close(serialFd);
    serialFd = -1;
}

}  // namespace qz
