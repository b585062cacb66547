// A link's byte channel. One backend per kind of link (serial line, USB disk, TCP, relay),
// chosen when the link opens; it holds that kind's own state. The frame layer reads and
// writes through it and never asks which kind it is.
#pragma once

#include <cstdint>

namespace qz {

enum class LinkType : int32_t { None = 0, Serial = 1, Usb = 2, Tcp = 3, Relay = 5 };

// Which step of an open failed; the connect exports turn it into the thread's last error.
enum class OpenStep {
    None,
    PortOpen,      // serial port cannot be opened
    PortSettings,  // serial line settings or time-outs refused
    Socket,        // no socket
    SocketOption,  // a socket option refused
    Connect,       // connect or listen failed
    Login,         // the link stands but the login was refused
};

class Transport {
  public:
    virtual ~Transport() = default;
    virtual LinkType Type() const = 0;
    // Bytes moved, 0 to length; time-outs are idle time-outs in ms.
    virtual uint32_t Read(void* buffer, uint32_t length, int timeoutMs) = 0;
    virtual uint32_t Write(const void* data, uint32_t length, int timeoutMs) = 0;
    // A data frame of an exchange whose command went out by Write, or the next piece of a
    // message: a link that looks for the terminal's close before a write does not reconnect
    // here, since a reconnect now would send it to a connection that never saw the start; a
    // close it has seen already fails the write.
    virtual uint32_t WriteMore(const void* data, uint32_t length, int timeoutMs) {
        return Write(data, length, timeoutMs);
    }
    // Opens the link again from its stored parameters; 1/0.
    virtual int Reopen() = 0;
    virtual void Close() = 0;
    // The link's password is part of the scrambler key.
    virtual bool Keyed() const { return false; }
    // A byte stream: frames written together reach the terminal as they would one by one.
    virtual bool Streamed() const { return false; }
    // Several terminals share this link; each frame carries the selecting thread's id.
    virtual bool SharedLine() const { return false; }
    // The filler that wakes sleeping terminals; nothing on links that need none.
    virtual void WakeUp() {}
};

}  // namespace qz
