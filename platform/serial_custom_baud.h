// Rates outside the termios table go through termios2; kept in a file of their own because its
// kernel header cannot meet <termios.h>.
#pragma once

namespace platform {

// Sets both directions to baud bits per second; false when the device refuses.
bool SetCustomBaud(int fd, int baud);
// The output rate, in bits per second; 0 when it cannot be read.
int ReadBaud(int fd);

}  // namespace platform
