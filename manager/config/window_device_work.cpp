/*
 * Holds back a request to leave the window during device work, until the outermost Scope ends.
 */
#include "config/window_device_work.h"

#include <QDialog>

WindowDeviceWork::Scope::~Scope() {
    if (--work_.depth_ > 0 || !work_.leave_asked_) return;
    work_.leave_asked_ = false;
    work_.window_.done(work_.result_);
}

void WindowDeviceWork::LeaveWhenDone(int result) {
    if (!Busy()) {
        window_.done(result);
        return;
    }
    // A later request replaces the earlier result.
    leave_asked_ = true;
    result_ = result;
}
