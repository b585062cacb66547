// WindowDeviceWork: a window's device work on the window's thread, and leaving the window
// meanwhile. A device call runs window events while it waits; a window hidden then frees the
// windows under it, and a window opened from them runs nested inside that wait, under this
// work's hold on its controller and the libraries' cancel, until it is closed. So a window with
// device work under way is not hidden: its done() refuses the leave, or keeps it for the end of
// the work (LeaveWhenDone).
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
