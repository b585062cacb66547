// An object that takes the event another thread posts to the window's thread, as the polling
// loop's wake-up does, and notes where it ran.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>

#include "config/window_thread.h"

namespace managertest {

struct PostedEventProbe : QObject {
    // Posts the probe's event, from any thread. The count shows the thread sanitizer what Qt's
    // own queue lock hides from it: the event is made before the window's thread reads it.
    void Post() {
        QEvent* e = new QEvent(QEvent::User);
        posted_.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(this, e);
    }
    bool event(QEvent* e) override {
        posted_.load(std::memory_order_acquire);
        if (e->type() != QEvent::User) return QObject::event(e);
        ran_on_window = IsWindowThread();
        return true;
    }
    bool ran_on_window = false;

  private:
    std::atomic<int> posted_{0};
};

}  // namespace managertest
