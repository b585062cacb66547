// An object that takes the event another thread posts to the window's thread, as the polling
// loop's wake-up does, and notes where it ran.
#pragma once

#include <QEvent>
#include <QObject>

#include "config/window_thread.h"

namespace managertest {

struct PostedEventProbe : QObject {
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ran_on_window = IsWindowThread();
        return true;
    }
    bool ran_on_window = false;
};

}  // namespace managertest
