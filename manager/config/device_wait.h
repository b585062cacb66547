// Window events run inside a device call or job on the window's thread, and what they may do.
// A window hidden inside such a wait frees the windows under it, and a click on them then runs
// nested in the wait, under its hold on a controller and the libraries' cancel, until it ends.
// So while a wait runs, the windows shown when it began are held: none of their controls takes
// input (save those kept live), the main window and every DeviceWindow refuse to close, and a
// DeviceWindow refuses done() and hide(). Every place that runs window events inside such a
// wait holds a DeviceWait for as long as it does.
#pragma once

#include <QDialog>

namespace device_wait {

// Held around window events run inside a device call or job (on the window's thread); nests.
class DeviceWait {
  public:
    DeviceWait();
    ~DeviceWait();
    DeviceWait(const DeviceWait&) = delete;
    DeviceWait& operator=(const DeviceWait&) = delete;

  private:
    bool marked_;
};

// A wait is running on the window's thread.
bool Running();
// The window was shown when the running wait began: it must stay.
bool Holds(const QWidget* window);
// A control that still takes input in a wait: a way to cut its window's own work. A window kept
// live gets its close and Esc, to leave by its own rule (its done()), while its other controls
// are held and hide() is refused.
void KeepLive(QWidget* widget);

}  // namespace device_wait

// The base of every window that reaches a controller: it stays shown through a device wait.
class DeviceWindow : public QDialog {
  public:
    using QDialog::QDialog;
    void done(int result) override;
    void setVisible(bool visible) override;
};
