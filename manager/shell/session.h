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

// A close request from outside the window system (a termination signal). Every open box and
// dialog is answered as its cancel, and so is any later one; the main window's close sequence
// runs, or, before that window has finished opening, the start-up or the opening ends at its
// next step.
void RequestClose();
bool ClosePending();
// The close before the main window exists: the controllers disconnected, the database closed,
// the program ended.
void EndBeforeMainScreen();

// Drops both windows and the lock (tests run several starts in one process).
void ResetSession();

}  // namespace shell
