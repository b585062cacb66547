// The program's run switches: polling on or off, and whether a close has been asked for.
#pragma once

#include <cstdint>

namespace switches {

// 1 lets polling passes start and go on, 0 stops them.
int16_t& PollingEnabled();

// Set by the first close request; long loops (connecting every controller) end early on it.
bool& CloseRequested();

// Runs on the window's thread that work the controllers user by user (the user transfer):
// they end after the user in progress once a close is requested, and the close sequence waits
// for them before it disconnects the controllers.
int& RunsInProgress();

class RunInProgress {
  public:
    RunInProgress() { ++RunsInProgress(); }
    ~RunInProgress() { --RunsInProgress(); }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;
};

}  // namespace switches
