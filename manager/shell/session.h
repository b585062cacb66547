// The windows of one run of the program: the start-up window, then the main window.
#pragma once

#include <QString>

class F_MainProgramStart;
class F_MainScreen;

namespace shell {

// Runs the start-up window's load and shows it. False when the program was ended.
bool StartProgram();

// Holds the one-copy lock of the program folder for the rest of the run; false when another
// copy holds it.
bool AcquireInstance(const QString& program_folder);

// Opens the main window (not modal); done by the start-up window when its bar is full.
void OpenMainScreen();
F_MainScreen* MainScreen();
F_MainProgramStart* StartWindow();

// A close request from outside the window system (a termination signal): the main window's
// close request, or, before that window has finished opening, as soon as it has; a second
// request before then ends the program at once.
void RequestClose();
bool ClosePending();

// Drops both windows and the lock (tests run several starts in one process).
void ResetSession();

}  // namespace shell
