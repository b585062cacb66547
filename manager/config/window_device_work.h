// WindowDeviceWork: a window's own device work on the window's thread, for a window that cuts
// that work when asked to leave and leaves once it has ended (LeaveWhenDone). That no window is
// left inside any device wait is the rule of config/device_wait.h, for every window; this only
// tells a window's own work from another's.
#pragma once

class QDialog;

class WindowDeviceWork {
  public:
    explicit WindowDeviceWork(QDialog& window) : window_(window) {}
    WindowDeviceWork(const WindowDeviceWork&) = delete;
    WindowDeviceWork& operator=(const WindowDeviceWork&) = delete;

    // Held by a handler for as long as it does device work; a leave kept meanwhile is done as
    // the last one ends.
    class Scope {
      public:
        explicit Scope(WindowDeviceWork& work) : work_(work) { ++work_.depth_; }
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        WindowDeviceWork& work_;
    };

    bool Busy() const { return depth_ > 0; }
    // Leaves the window with `result` (through its done()) once its device work has ended; at
    // once when there is none.
    void LeaveWhenDone(int result);
    bool LeaveAsked() const { return leave_asked_; }

  private:
    QDialog& window_;
    int depth_ = 0;
    bool leave_asked_ = false;
    int result_ = 0;
};
