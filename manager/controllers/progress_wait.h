// The wait after a send to the controllers: a bar that fills by one at each tick of a timer.
// It runs on the timer, not in a nested event loop, so nothing re-enters the window meanwhile.
// At its end the send names the controllers it left out.
#pragma once

#include <QString>
#include <QStringList>

class QProgressBar;
class QTimer;

namespace controllers {

// Empties the bar for `ticks` ticks and starts the timer; false when there is nothing to wait
// (the caller ends the wait at once).
bool BeginProgressWait(QTimer& timer, QProgressBar& bar, int ticks);
// One tick; true, with the bar full and the timer stopped, when the wait is over.
bool ProgressWaitTick(QTimer& timer, QProgressBar& bar);

// "ID (name): error" of controller k, which a send could not acquire.
QString UnreachedLine(int k);
// A warning box titled `title` when the send of `what` to `tried` controllers left out those
// of `unreached`: a full bar must not pass for a send that reached only some. Nothing when
// none was left out.
void TellUnreached(const QString& what, const QStringList& unreached, int tried,
                   const QString& title);

}  // namespace controllers
