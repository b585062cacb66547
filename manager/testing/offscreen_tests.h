// The tests of the management program run inside a QApplication on the offscreen platform, so
// no display is needed and no box is ever shown on a screen.
#pragma once

namespace managertest {

// Sets the platform up, runs every test and gives the exit code.
int RunOffscreenTests(int argc, char** argv);

}  // namespace managertest
