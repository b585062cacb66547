// A link's byte channel. One backend per kind of link (serial line, USB disk, TCP, relay),
// chosen when the link opens; the frame layer reads and writes through it and never asks
// which kind it is.
#pragma once

#include <cstdint>
#include <memory>

namespace qz {

class CCommBase;

class Transport {
  public:
    virtual ~Transport() = default;
    // Bytes moved, 0 to length; time-outs are idle time-outs in ms.
    virtual uint32_t Read(void* buffer, uint32_t length, int timeoutMs) = 0;
    virtual uint32_t Write(const void* data, uint32_t length, int timeoutMs) = 0;
    // Opens the link again from its stored parameters; 1/0.
    virtual int Reopen() = 0;
    virtual void Close() = 0;
    // The link's password is part of the scrambler key.
    virtual bool Keyed() const { return false; }
    // Several terminals share this link; each frame carries the selecting thread's id.
    virtual bool SharedLine() const { return false; }
    // The filler that wakes sleeping terminals; nothing on links that need none.
    virtual void WakeUp() {}
};

// The backends; each works on the link that owns it.
std::unique_ptr<Transport> MakeSerialTransport(CCommBase& link);
std::unique_ptr<Transport> MakeUsbTransport(CCommBase& link);
std::unique_ptr<Transport> MakeTcpTransport(CCommBase& link);
std::unique_ptr<Transport> MakeRelayTransport(CCommBase& link);

}  // namespace qz
