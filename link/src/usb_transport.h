// USB disk backend of a link: the terminal is found among the removable volumes and spoken to
// with a vendor SCSI command, one request per transfer step.
#pragma once

#include <cstdint>

#include "transport.h"
#include "usb_request.h"

namespace qz {

class CCommBase;

class UsbTransport final : public Transport {
  public:
    explicit UsbTransport(CCommBase& link) : link_(link) {}
    ~UsbTransport() override { Close(); }
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    LinkType Type() const override { return LinkType::Usb; }
    uint32_t Read(void* buffer, uint32_t length, int timeoutMs) override;
    uint32_t Write(const void* data, uint32_t length, int timeoutMs) override;
    // The stored drive alone, without the volume check, label or probe.
    int Reopen() override;
    void Close() override;

    // length when every byte moved, else 0; requests of at most 65536 bytes.
    uint32_t Transfer(void* buffer, uint32_t length, int timeoutMs, UsbDirection direction);
    // One request of 1 to 65536 bytes: length when the device took it whole, else 0.
    uint32_t ScsiCommand(void* buffer, uint32_t length, int timeoutMs, UsbDirection direction);

    // Takes an opened volume; the drive letter once it is known to be the terminal's.
    void Adopt(int fd) { fd_ = fd; }
    void SetDriveLetter(char letter) { driveLetter_ = letter; }
    int Fd() const { return fd_; }
    char DriveLetter() const { return driveLetter_; }

  private:
    CCommBase& link_;
    int fd_ = -1;
    char driveLetter_ = 0;
};

// Closes what the link has open and takes the first removable volume of the mask that passes
// the checks asked for; 1/0.
int OpenUsbDisk(CCommBase& link, uint32_t driveMask, int volumeCheck, const char* label, int probe);

}  // namespace qz
