// A serial port over termios: open, line settings, purge, and the modem-control lines.
#pragma once

namespace platform {

// The modem-control lines of an open port. Kept apart so that tests can record what a link
// does with DTR and RTS on a device that has no such lines (a pseudo-terminal).
class ModemLines {
  public:
    virtual ~ModemLines() = default;
    // Raises (on) or lowers one line, TIOCM_DTR or TIOCM_RTS; false when the device refuses.
    virtual bool Set(int fd, int line, bool on) = 0;
};

// TIOCMBIS / TIOCMBIC on the descriptor.
ModemLines& SystemModemLines();
// The layer that serial links use; null puts the system layer back.
void SetModemLines(ModemLines* lines);
ModemLines& CurrentModemLines();

// Opens an existing serial device for reading and writing: non-blocking, not as the controlling
// terminal, and held with an exclusive lock so that a second open of the same port fails.
// -1 on failure, with errno set.
int OpenSerialDevice(const char* path);
// Raw 8N1 at baud bits per second (any positive rate), no flow control, reads that never
// block. False when the device refuses any of it.
bool ConfigureSerial(int fd, int baud);
// Throws away what waits in both directions.
bool PurgeSerial(int fd);
// Throws away what was received and not yet read.
bool PurgeSerialInput(int fd);
// Waits until what was written has left the port.
bool DrainSerial(int fd);
// The output rate the device holds, in bits per second; 0 when it cannot be read.
int SerialBaud(int fd);

}  // namespace platform
