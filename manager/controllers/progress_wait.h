// The wait after a send to the controllers: a bar that fills by one at each tick of a timer.
// It runs on the timer, not in a nested event loop, so nothing re-enters the window meanwhile.
#pragma once

class QProgressBar;
class QTimer;

namespace controllers {

// Empties the bar for `ticks` ticks and starts the timer; false when there is nothing to wait
// (the caller ends the wait at once).
bool BeginProgressWait(QTimer& timer, QProgressBar& bar, int ticks);
// One tick; true, with the bar full and the timer stopped, when the wait is over.
bool ProgressWaitTick(QTimer& timer, QProgressBar& bar);

}  // namespace controllers
