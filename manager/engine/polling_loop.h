// The polling loop: each tick of the main window's 100 ms timer runs one pass over the
// controllers. A pass hands each controller's visit to that controller's worker with a plan of
// what it needs; the visit reads the new access records (with photos) and system records, the
// door state when nothing new came, and hands back what it read and how it ended, which the
// window's thread applies: events, status cells, state-panel rows and the run state.
#pragma once

#include <QDate>
#include <QDateTime>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "data/site_tables.h"
#include "engine/after_pass_jobs.h"
#include "engine/event_engine.h"
#include "engine/record_journal.h"
#include "engine/state_panel.h"
#include "engine/system_event.h"
#include "engine/visit_outbox.h"
#include "engine/visit_plan.h"
#include "engine/visit_run.h"
#include "engine/visit_workers.h"

class QSocketNotifier;
class QTimer;

namespace device {
class TRV9QPC;
}

class PollingLoop {
  public:
    static const QColor kVisiting, kUnreachable, kNothingNew, kAllNew;

    static constexpr int kVisitWaitMs = engine::kVisitWaitMs;
    // The daily restart runs at the first pass from STARTTIME to this many seconds later.
    static constexpr int kRestartWindowSeconds = 60;
    // What visits hand back is applied at most this often while records flow, each time for at
    // most kApplyBudgetMs: the window is laid out and painted between, never after every batch.
    static constexpr int kApplyEveryMs = 60;
    static constexpr int kApplyBudgetMs = 45;
    // On a large site each controller waits this long per controller before its next visit,
    // and never longer than kLongestRevisitMs: idle polling costs the same whatever the site's
    // size, and an event still shows within a second and a half.
    static constexpr int64_t kRevisitMsPerController = 4;
    static constexpr int64_t kLongestRevisitMs = 1500;
    // Paced polling ([SPEED] SPCNT at least the controller count): one visit at a time, SPTIME
    // after the last one ended; one still running after this long goes on alone.
    static constexpr int kPacedSlowVisitMs = 2000;

    // timer is the main window's polling timer (may be null).
    PollingLoop(EventEngine& engine, QTimer* timer, StatePanel& state_panel = NoStatePanel(),
                AfterPassJobs& jobs = NoAfterPassJobs());
    ~PollingLoop();
    PollingLoop(const PollingLoop&) = delete;
    PollingLoop& operator=(const PollingLoop&) = delete;

    // One tick: shows the photo of a newly selected access row, or runs a pass.
    void EventTimer_Tq7000_Timer();
    // One pass: every controller whose last visit has been applied (and, on a large site, that
    // was not visited a moment ago) is handed to its worker; the pass waits for them at most
    // PassWaitMs, then runs the daily restart and the after-pass jobs. A pass started by the
    // window events of a window's call to a terminal, or of those jobs, only hands visits over.
    void RunPass();
    // Ends the visits under way: their exchanges are cut, what they already read is stored.
    // Waits at most ms (-1: until they end); true when none runs.
    bool StopVisits(int ms = -1);
    bool VisitsRunning() const { return workers_.AnyBusy(); }
    // True while a pass runs (window events run inside it).
    bool InPass() const { return in_pass_ || in_jobs_; }
    void SendFinishEventTransaction(int k);

    // The waits of a visit; by default it sleeps on its worker.
    std::function<void(int ms)> Wait;

    // How long a pass waits for its visits: a visit that takes longer goes on alone, and its
    // controller is left out of the passes until it ends. -1: until every visit has ended, with
    // everything they read applied.
    int PassWaitMs = kPassWaitMs;
    static constexpr int kPassWaitMs = 50;

    int32_t PhotoRowShown = 0;
    QDateTime AutoSendNextTime;

  private:
    using Clock = VisitWorkers::Clock;
    // The least time between two visits of one controller on a site of `count` controllers.
    static int64_t RevisitMs(int count);

    // Window's thread.
    engine::VisitPlan Plan(int k);
    void HandOver(int count);
    void HandOverPaced(int count, int64_t pause_ms);
    bool Start(int k);
    void AfterPass();
    void DailyRestart();
    void ReplayJournal();
    void UseJournal();
    void WakeForApply();
    void ScheduleApply();
    void Apply(bool all);
    void Apply(engine::VisitItem& item);
    void Apply(const engine::AccessBatch& batch);
    void Apply(const engine::SystemBatch& batch);
    void Apply(const engine::FetchedPhoto& photo);
    void Apply(engine::VisitOutcome& outcome);
    void RecordOutage(int k);
    // Tells the operator once when the journal cannot take a read, and once when it can again.
    void NoteJournal(const engine::VisitOutcome& o);
    void Failure(int k, const engine::VisitFailure& failure, const engine::RunStateChange& change);
    void WriteConnection(int k, const QString& text);

    EventEngine& engine_;
    QTimer* timer_;
    StatePanel& state_panel_;
    AfterPassJobs& jobs_;
    QDate restarted_on_;
    bool in_pass_ = false;
    bool in_jobs_ = false;
    bool replayed_ = false;
    bool journal_outage_ = false;  // told once, until a read is journalled again
    std::vector<engine::SystemEventText> journal_notices_;  // routed after the next apply
    engine::RecordJournal journal_;

    // Window's thread: what controller k may send again of one log, until a read of that log
    // returns, and the journal entry that keeps it until then.
    template <typename Record>
    struct SentAgain {
        std::shared_ptr<const std::vector<Record>> records;
        engine::JournalEntry kept;
        void DropWhen(bool returned) {
            if (!returned || !records) return;
            records.reset();
            std::exchange(kept, {}).Remove();
        }
        // A later read in place of the one held, which it began with or the terminal had taken.
        void Hold(engine::MaySendAgain<Record>& sent) {
            if (sent.records.empty()) return;
            records = std::make_shared<const std::vector<Record>>(std::move(sent.records));
            std::exchange(kept, sent.kept).Remove();
        }
    };
    std::array<SentAgain<engine::AccessRecord>, site::kMaxControllers + 1> resent_access_;
    std::array<SentAgain<engine::SystemRecord>, site::kMaxControllers + 1> resent_system_;
    // Window's thread: controller k's last visit has not been applied yet.
    std::array<bool, site::kMaxControllers + 1> pending_{};
    std::array<int64_t, site::kMaxControllers + 1> last_start_ms_{};
    // Paced polling: the controller under its visit (0: none), when it began or ended, and the
    // next in turn.
    int paced_k_ = 0;
    int paced_next_ = 1;
    int64_t paced_started_ms_ = 0;
    int64_t paced_ended_ms_ = 0;
    int64_t paced_due_ms_ = 0;

    // Controllers whose items are being applied further up the window thread's stack.
    std::set<int> applying_;
    Clock::time_point applied_{};  // when the last apply began; none yet at the epoch
    std::atomic<bool> wake_posted_{false};
    // The workers' wake-ups: a kernel counter the window's thread watches. Declared before the
    // workers, so that it closes after their threads have ended.
    struct WakeCounter {
        int fd = -1;
        ~WakeCounter();
    } wake_;
    std::unique_ptr<QSocketNotifier> wake_notifier_;
    std::unique_ptr<QTimer> apply_timer_;
    engine::VisitOutbox outbox_;
    // Last: its threads end before the rest of the loop goes.
    VisitWorkers workers_;
};
