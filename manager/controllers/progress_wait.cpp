#include "controllers/progress_wait.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>

namespace controllers {

bool BeginProgressWait(QTimer& timer, QProgressBar& bar, int ticks) {
    bar.setRange(0, std::max(ticks, 0));
    bar.setValue(0);
    if (ticks <= 0) return false;
    timer.start();
    return true;
}

bool ProgressWaitTick(QTimer& timer, QProgressBar& bar) {
    if (bar.value() < bar.maximum()) bar.setValue(bar.value() + 1);
    if (bar.value() < bar.maximum()) return false;
    timer.stop();
    bar.setValue(bar.maximum());
    return true;
}

}  // namespace controllers
