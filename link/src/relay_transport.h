// Relay backend of a link: its relay client, and the channel that client hands over.
#pragma once

#include <cstdint>

#include "relay_client.h"
#include "transport.h"

namespace qz {

class CCommBase;

class RelayTransport final : public Transport {
  public:
    explicit RelayTransport(CCommBase& link) : client_(&link) {}

    LinkType Type() const override { return LinkType::Relay; }
    uint32_t Read(void* buffer, uint32_t length, int timeoutMs) override {
        return client_.RelayRead(buffer, length, timeoutMs);
    }
    uint32_t Write(const void* data, uint32_t length, int timeoutMs) override {
        return client_.RelayWrite(data, length, timeoutMs);
    }
    int Reopen() override { return Open(nullptr); }
    // EndX leaves a relay link open: it lives until the link is destroyed or opened again.
    void Close() override {}
    bool Keyed() const override { return true; }

    // Connect mode (StartP2pX, reopen) and prepare mode (PrepareP2pX); 1/0, status out.
    int Open(int* status) { return client_.OpenConnect(status); }
    int Prepare(int* status) { return client_.OpenPrepare(status); }
    CCommP2P& Client() { return client_; }
    const CCommP2P& Client() const { return client_; }

  private:
    CCommP2P client_;
};

}  // namespace qz
