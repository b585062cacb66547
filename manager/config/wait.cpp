#include "config/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "config/device_wait.h"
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
    using std::chrono::steady_clock;
    const uint32_t start = clock.Now();
    // The tick may turn just after it is read, so it alone can end the wait most of a
    // millisecond early, and a tick more overshoots by as much: the wait ends once the steady
    // clock too has gone its whole time.
    const steady_clock::time_point deadline =
        steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    const uint32_t ticks = ms > 0 ? static_cast<uint32_t>(ms) : 0;
    const auto over = [&] {
        return TicksElapsed(start, clock.Now()) >= ticks && steady_clock::now() >= deadline;
    };
    if (!QCoreApplication::instance()) {
        // No event loop to run (a helper process or a plain test): just let the time pass.
        while (!over()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    const device_wait::DeviceWait wait;
    QCoreApplication::processEvents();
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    auto check = [&] {
        if (over()) {
            loop.quit();
            return;
        }
        const uint32_t elapsed = TicksElapsed(start, clock.Now());
        const int64_t left = std::max<int64_t>(
            {platform::MsLeft(deadline), ticks > elapsed ? ticks - elapsed : 0, 1});
        timer.start(static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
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
