/*
 * Runs pending Qt events on the application's thread while a device call or another wait holds it.
 * The functions that run events first check CanRunWindowEvents and hold a DeviceWait while the
 * events run, and WakeWindowThread ends a sleeping wait from another thread.
 */
#include "config/window_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "config/device_wait.h"
#include "platform/pump.h"

namespace {
// Often enough for the clock and the buttons; rarely enough that a transfer is not spent
// painting.
constexpr int kPumpEveryMs = 20;
}  // namespace

bool IsWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void PumpWindowEvents() {
    if (!CanRunWindowEvents()) return;
    static QElapsedTimer pumped;
    // The clock restarts after the events have run, so the gap counts from the end of the last
    // pump: a call 5 ms later returns, one 20 ms later pumps.
    if (pumped.isValid() && pumped.elapsed() < kPumpEveryMs) return;
    const device_wait::DeviceWait wait;
    QCoreApplication::processEvents();
    pumped.start();
}

bool CanRunWindowEvents() {
    return QCoreApplication::instance() && IsWindowThread();
}

void RunWindowEvents() {
    if (!CanRunWindowEvents()) return;
    const device_wait::DeviceWait wait;
    QCoreApplication::processEvents();
}

bool RunWindowEventsUntil(const std::function<bool()>& done, int ms) {
    if (!CanRunWindowEvents()) return done();
    const device_wait::DeviceWait wait;
    // The limit is a window event itself, so that the sleep below ends with it.
    bool expired = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
    if (ms >= 0) limit.start(ms);
    // done() is tested before the limit, so a result that arrives together with the timeout still
    // returns true.
    while (!done()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void WakeWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QAbstractEventDispatcher* dispatcher = app->thread()->eventDispatcher())
        dispatcher->wakeUp();
}

void InstallWindowPump() {
    PlatformSetPumpHook([](void*) { PumpWindowEvents(); }, nullptr);
}
