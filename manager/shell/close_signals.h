// SIGTERM and SIGINT (the session ending, Ctrl-C in a terminal) become the main window's close
// request, so they run the same close sequence as the window's own close button.
#pragma once

class QObject;

namespace shell {

// Call once, after the application object exists.
void InstallCloseSignals(QObject* parent);

}  // namespace shell
