#include "config/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/steady_clock.h"

namespace {

class SteadyTicks : public TickClock {
  public:
    uint32_t Now() override { return static_cast<uint32_t>(platform::SteadyNowMs()); }
};

}  // namespace

TickClock& SystemTicks() {
    static SteadyTicks ticks;
    return ticks;
}

void WaitTicks(int32_t ms, TickClock& clock) {
    const uint32_t start = clock.Now();
    // The start tick may be most of a millisecond old already: counted from the next tick, the
    // wait lasts its whole time.
    const uint32_t ticks = ms > 0 ? static_cast<uint32_t>(ms) + 1 : 0;
    if (!QCoreApplication::instance()) {
        // No event loop to run (a helper process or a plain test): just let the time pass.
        while (TicksElapsed(start, clock.Now()) < ticks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
    }
    QCoreApplication::processEvents();
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    auto check = [&] {
        const uint32_t elapsed = TicksElapsed(start, clock.Now());
        if (elapsed >= ticks) {
            loop.quit();
        } else {
            timer.start(static_cast<int>(std::min<uint32_t>(ticks - elapsed, INT32_MAX)));
        }
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, check);
    check();
    if (timer.isActive()) loop.exec();
}

namespace Mod_GeneralFun {

void fnc_Delay(int32_t ms) {
    WaitTicks(ms);
}

void fnc_DelayPoll(int32_t ms) {
    WaitTicks(ms);
}

}  // namespace Mod_GeneralFun
