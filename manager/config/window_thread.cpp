#include "config/window_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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

void OnWindowThread(const std::function<void()>& f) {
    if (IsWindowThread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&f] { f(); }, Qt::BlockingQueuedConnection);
}

void PostToWindowThread(std::function<void()> f) {
    if (IsWindowThread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

void PumpWindowEvents() {
    if (!QCoreApplication::instance() || !IsWindowThread()) return;
    static QElapsedTimer pumped;
    if (pumped.isValid() && pumped.elapsed() < kPumpEveryMs) return;
    QCoreApplication::processEvents();
    pumped.start();
}

void RunWindowEvents() {
    if (QCoreApplication::instance() && IsWindowThread()) QCoreApplication::processEvents();
}

void InstallWindowPump() {
    PlatformSetPumpHook([](void*) { PumpWindowEvents(); }, nullptr);
}
