/*
 * Drives a progress wait from the caller's timer and bar, keeping no state of its own: the bar's
 * value is the tick count. It also words the warning about controllers a send missed.
 */
#include "controllers/progress_wait.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "config/message_box.h"
#include "data/controller_hold.h"
#include "data/site_tables.h"

namespace controllers {

bool BeginProgressWait(QTimer& timer, QProgressBar& bar, int ticks) {
    // A negative count becomes an empty range, so a tick then ends the wait at once.
    bar.setRange(0, std::max(ticks, 0));
    bar.setValue(0);
    if (ticks <= 0) return false;
    timer.start();
    return true;
}

bool ProgressWaitTick(QTimer& timer, QProgressBar& bar) {
    if (bar.value() < bar.maximum()) bar.setValue(bar.value() + 1);
    // For two ticks the bar goes to 1 and waits, then to 2 and finishes.
    if (bar.value() < bar.maximum()) return false;
    timer.stop();
    bar.setValue(bar.maximum());
    return true;
}

QString UnreachedLine(int k) {
    const site::ControllerTable& c = site::Controllers();
    return c.ID[k] + QStringLiteral(" (") + c.ControllerName[k] + QStringLiteral("): ") +
           Mod_TQ7000::fnc_GetLastErrorText(k);
}

void TellUnreached(const QString& what, const QStringList& unreached, int tried,
                   const QString& title) {
    if (unreached.isEmpty()) return;
    const int reached = tried - static_cast<int>(unreached.size());
    // With 5 tried and 2 missed this says "3 of 5". The arg calls bind to the literal alone, so a
    // percent sign in what is left as it is.
    const QString head =
        reached <= 0 ? what + QStringLiteral(" sent to no controller. Not reached:\n")
                     : what + QStringLiteral(" sent to %1 of %2 controllers. Not reached:\n")
                                  .arg(reached)
                                  .arg(tried);
    ShowMessage(head + unreached.join(u'\n'), title, MsgButtons::Ok, MsgIcon::Warning);
}

}  // namespace controllers
