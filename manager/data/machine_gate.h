// Which thread drives each terminal. A polling visit runs on a worker thread of its own and
// owns its terminal for the visit; any other caller of that terminal (a window, a site job)
// waits for the visit to end, letting window events run meanwhile (the passes of the other
// controllers go on), and is served before the next visit, so that two threads never
// interleave their frames on one link.
#pragma once

#include <cstdint>
#include <thread>

namespace device {

// The visit of machine by the thread visitor begins; false when the terminal is in use by a
// call of another thread (the visit is not begun). Called by the visit's own thread when it
// starts, not where it is handed out: a visit skipped here leaves its controller's run state and
// state panel row as they were, the status cell in the yellow it got when handed out, until the
// next pass visits it.
bool BeginVisit(int32_t machine, std::thread::id visitor);
// Called by the visitor when its visit is over.
void EndVisit(int32_t machine);

// One call of the device control on machine: waits while another thread visits it, then
// marks the terminal in use for the call.
class MachineUse {
  public:
    explicit MachineUse(int32_t machine);
    ~MachineUse();
    MachineUse(const MachineUse&) = delete;
    MachineUse& operator=(const MachineUse&) = delete;

  private:
    int32_t machine_;
    bool counted_ = false;
    int64_t started_ms_ = 0;
};

// How long the calling thread's last call of the device control took, in ms.
int64_t LastCallMs();

// True while the calling thread is inside a call of the device control: window events run
// during its waits, and a pass or job started from them would find the link busy.
bool InDeviceCall();

}  // namespace device
