#include "relay_client.h"

#include "comm_base.h"
#include "trace.h"

namespace qz {

int CCommP2P::OpenConnect(int* st) {
    LinkTrace("relay: no relay transport in this build\r\n");
    if (st) *st = status;
    return 0;
}

int CCommP2P::OpenPrepare(int* st) {
    return OpenConnect(st);
}

uint32_t CCommP2P::RelayRead(void*, uint32_t, int) {
    return 0;
}
uint32_t CCommP2P::RelayWrite(const void*, uint32_t, int) {
    return 0;
}

int CCommBase::OpenRelay(int* st) {
    return relay->OpenConnect(st);
}
uint32_t CCommBase::RelayRead(void* buffer, uint32_t length, int timeoutMs) {
    return relay->RelayRead(buffer, length, timeoutMs);
}
uint32_t CCommBase::RelayWrite(const void* data, uint32_t length, int timeoutMs) {
    return relay->RelayWrite(data, length, timeoutMs);
}

}  // namespace qz
