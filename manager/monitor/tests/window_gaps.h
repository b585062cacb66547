// How well the window answers while something runs: its event loop runs with a timer of
// `tick_ms` until `done` holds, and the longest time between two ticks is the longest the
// window was held.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace monitortest {

struct WindowGaps {
    qint64 longest_ms = 0;
    qint64 last_ms = 0;  // the last tick, from the first
};

// `start` is called at the first tick, `done` (given the milliseconds since it) at each later
// one; the loop ends after `limit_ms` whatever `done` says.
inline WindowGaps WatchWindow(const std::function<void()>& start,
                              const std::function<bool(qint64)>& done, int tick_ms,
                              qint64 limit_ms) {
    QEventLoop loop;
    QElapsedTimer clock;
    WindowGaps gaps;
    bool started = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tick_ms);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        gaps.longest_ms = std::max(gaps.longest_ms, now - gaps.last_ms);
        gaps.last_ms = now;
        if (!started) {
            started = true;
            start();
        } else if (done(now) || now > limit_ms) {
            loop.quit();
        }
    });
    clock.start();
    tick.start();
    loop.exec();
    return gaps;
}

}  // namespace monitortest
