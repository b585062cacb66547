// The polling loop: each tick of the main window's 100 ms timer runs one pass over every
// controller, reading its new access records (with photos) and system records into events,
// its door state when nothing new came, and keeping its status cell and state-panel row.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <functional>

#include "data/controller_handle.h"
#include "data/site_tables.h"
#include "engine/after_pass_jobs.h"
#include "engine/event_engine.h"
#include "engine/state_panel.h"
#include "engine/visit_workers.h"

class QTimer;
class WindowHandOver;

namespace device {
class TRV9QPC;
}

class PollingLoop {
  public:
    static const QColor kVisiting, kUnreachable, kNothingNew, kAllNew;

    // Window events run at most this often during a pass: often enough for the clock, the
    // buttons and a close request, rarely enough that a backlog is not spent painting lists.
    static constexpr int kPumpEveryMs = 50;
    // Each visit first waits this long (the terminal's pace), before its ping: from the moment
    // the pass hands it over, so that its worker's waking is part of the wait.
    static constexpr int kVisitWaitMs = 30;
    // The daily restart runs at the first visit from STARTTIME to this many seconds later.
    static constexpr int kRestartWindowSeconds = 60;

    // timer is the main window's polling timer (may be null).
    PollingLoop(EventEngine& engine, QTimer* timer, StatePanel& state_panel = NoStatePanel(),
                AfterPassJobs& jobs = NoAfterPassJobs())
        : engine_(engine), timer_(timer), state_panel_(state_panel), jobs_(jobs) {}

    // One tick: shows the photo of a newly selected access row, or runs a pass.
    void EventTimer_Tq7000_Timer();
    // One pass: every controller whose last visit has ended is visited on its own thread;
    // the pass waits for them at most PassWaitMs, then runs the after-pass jobs.
    void RunPass();
    // Ends the visits under way: their exchanges are cut, what they already read is stored.
    // Waits at most ms (-1: until they end); true when none runs.
    bool StopVisits(int ms = -1);
    bool VisitsRunning() const { return workers_.AnyBusy(); }
    // True while a pass runs (window events run inside it).
    bool InPass() const { return in_pass_; }
    // One visit of controller k, on the calling thread; what it brings back is stored on the
    // window's thread.
    void EventPolling(int k);
    void SendFinishEventTransaction(int k);

    // The waits of a visit and between visits; by default they let window events run.
    std::function<void(int ms)> Wait;

    // How long a pass waits for its visits: a visit that takes longer goes on alone, and its
    // controller is left out of the passes until it ends.
    int PassWaitMs = kPassWaitMs;
    static constexpr int kPassWaitMs = 50;

    int32_t PhotoRowShown = 0;
    QDateTime AutoSendNextTime;

  private:
    void AfterPass();
    using Clock = VisitWorkers::Clock;
    // A visit on controller k's worker, with the terminal held for it.
    void Visit(int k, Clock::time_point handed_over);
    void EventPolling(const device::ControllerHandle& c, Clock::time_point began);
    void VisitSteps(const device::ControllerHandle& c, WindowHandOver& window,
                    Clock::time_point began);
    void SendFinishEventTransaction(const device::ControllerHandle& c);
    void PingFailed(int k);
    // unanswered: the terminal let an exchange's time pass (logged once per run of failures).
    void Failure(int k, const QString& reason, int32_t error, bool unanswered = false);
    // After a log read that brought nothing: true when its reason ends the visit (a device
    // failure, or a refusal without any code); error receives the code.
    // e is the element the visit uses (element 0 for one never created).
    bool EndsVisit(const device::ControllerHandle& c, device::TRV9QPC& e, int32_t& error,
                   WindowHandOver& window);
    void ReadAccessRecords(const device::ControllerHandle& c, device::TRV9QPC& e,
                           WindowHandOver& window);
    // The code of the last record read.
    int32_t ReadSystemRecords(const device::ControllerHandle& c, device::TRV9QPC& e,
                              WindowHandOver& window);
    void FetchPhoto(const device::ControllerHandle& c, device::TRV9QPC& e,
                    const engine::AccessRecord& r, WindowHandOver& window);
    void DailyRestart();
    void WriteConnection(int k, const QString& text);
    void Pause(int ms);
    // Pause until ms after start.
    void PauseFrom(Clock::time_point start, int ms);
    // Lets pending window events run, at most every kPumpEveryMs.
    void Pump();

    EventEngine& engine_;
    QTimer* timer_;
    StatePanel& state_panel_;
    AfterPassJobs& jobs_;
    QDate restarted_on_;
    QElapsedTimer pumped_;
    bool in_pass_ = false;
    // Controller k's last visit has handed over what the window's thread has not yet run.
    std::array<std::atomic<bool>, site::kMaxControllers + 1> handing_over_{};
    // Last: its threads end before the rest of the loop goes.
    VisitWorkers workers_;
};
