// SIGTERM and SIGINT (the session ending, a program ending running copies, Ctrl-C) turned into
// a byte on a socket that an event loop watches, so a program ends by its own close path.
#pragma once

namespace platform {

// The socket to watch, made and the handlers installed on the first call; -1 when it cannot be
// made. Each signal leaves one byte on it.
int CloseSignalSocket();

// Reads the byte a signal left.
void TakeCloseSignal();

}  // namespace platform
