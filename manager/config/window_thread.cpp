#include "config/window_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <system_error>
#include <thread>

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
    if (pumped.isValid() && pumped.elapsed() < kPumpEveryMs) return;
    QCoreApplication::processEvents();
    pumped.start();
}

bool CanRunWindowEvents() {
    return QCoreApplication::instance() && IsWindowThread();
}

void RunWindowEvents() {
    if (CanRunWindowEvents()) QCoreApplication::processEvents();
}

bool RunWindowEventsUntil(const std::function<bool()>& done, int ms) {
    if (!CanRunWindowEvents()) return done();
    // The limit is a window event itself, so that the sleep below ends with it.
    bool expired = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
    if (ms >= 0) limit.start(ms);
    while (!done()) {
        if (expired) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void RunOffWindowThread(const std::function<void()>& work) {
    if (!CanRunWindowEvents()) return work();
    std::atomic<bool> done{false};
    std::thread worker;
    try {
        worker = std::thread([&work, &done] {
            work();
            done = true;
            WakeWindowThread();
        });
    } catch (const std::system_error&) {
        return work();
    }
    RunWindowEventsUntil([&done] { return done.load(); });
    worker.join();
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
