// Serial backend of a link: one port over termios, the line driver keyed with DTR around
// each write.
#pragma once

#include <cstdint>

#include "transport.h"

namespace qz {

class CCommBase;

class SerialTransport final : public Transport {
  public:
    explicit SerialTransport(CCommBase& link) : link_(link) {}
    ~SerialTransport() override { Close(); }
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    LinkType Type() const override { return LinkType::Serial; }
    uint32_t Read(void* buffer, uint32_t length, int timeoutMs) override;
    uint32_t Write(const void* data, uint32_t length, int timeoutMs) override;
    int Reopen() override;
    void Close() override;
    bool SharedLine() const override { return true; }
    void WakeUp() override;

    // Takes the opened port and sets it up; 1/0, the failed step out (may be null).
    int Start(int fd, OpenStep* failed);
    // Set once, before the link is entered in the registry.
    void Remember(int portNumber, int baudRate) {
        portNumber_ = portNumber;
        baudRate_ = baudRate;
    }
    int Fd() const { return fd_; }
    int PortNumber() const { return portNumber_; }
    int BaudRate() const { return baudRate_; }

  private:
    void SetLine(int line, bool on);

    CCommBase& link_;
    int fd_ = -1;
    bool modemRefusalTraced_ = false;  // a device without modem lines is reported once per open
    int portNumber_ = 0;
    int baudRate_ = 0;
};

// Closes what the link has open and opens the port for a link not yet in the registry; a port
// that never opens leaves the link's backend as it was. 1/0, the failed step out.
int OpenSerial(CCommBase& link, int portNumber, int baudRate, OpenStep* failed);

}  // namespace qz
