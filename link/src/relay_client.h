// Relay client of a link: reaches a terminal through a relay server. This build has no
// relay transport yet: every open fails and leaves its status at 0.
#pragma once

#include <cstdint>

namespace qz {

class CCommBase;

class CCommP2P {
  public:
    explicit CCommP2P(CCommBase* owner) : owner_(owner) {}

    // Connect mode (StartP2pX, reopen) and prepare mode (PrepareP2pX); 1/0, status out.
    int OpenConnect(int* status);
    int OpenPrepare(int* status);
    void Stop() {}

    uint32_t RelayRead(void* buffer, uint32_t length, int timeoutMs);
    uint32_t RelayWrite(const void* data, uint32_t length, int timeoutMs);

    // The last NewUserLogin answer of the prepare mode.
    const uint8_t* LastLogin() const { return lastLogin_; }

    uint32_t serverAddress = 0;
    uint32_t serverPort = 0;
    uint32_t key1 = 0;
    uint32_t key2 = 0;
    int status = 0;

  private:
    [[maybe_unused]] CCommBase* owner_;
    uint8_t lastLogin_[116] = {4};
};

}  // namespace qz
