#include "engine/polling_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/error_log.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "config/window_thread.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/machine_gate.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "engine/photo_log.h"
#include "engine/system_event.h"
#include "platform/pump.h"

const QColor PollingLoop::kVisiting(255, 255, 0);
const QColor PollingLoop::kUnreachable(255, 0, 0);
const QColor PollingLoop::kNothingNew(0, 0, 0);
const QColor PollingLoop::kAllNew(0, 255, 0);

namespace {

using engine::VisitEnd;

constexpr int kTickMs = 100;

// One record's failure is logged and the pass goes on: its terminal has already dropped it.
template <typename F>
void Guarded(const char* position, F&& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        mdl_function::fnc_ErrorLog(
            {0, QString::fromStdString(ex.what()), QStringLiteral("Portora_DUZE")},
            QLatin1String(position));
    }
}

void LogVisitError(const QString& text) {
    mdl_function::fnc_ErrorLog({0, text, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainScreen - EventPolling_err"));
}

// A replay's find of what each controller may send again, held by controller; a number beyond
// the table's is no controller to read.
template <typename Record, typename Held>
void HoldSentAgain(std::map<int, engine::MaySendAgain<Record>>& found, Held& held) {
    for (auto& [k, sent] : found)
        if (k >= 1 && k <= site::kMaxControllers) held[static_cast<size_t>(k)].Hold(sent);
}

// A record read or journalled names the controller it came from: one that names none (a
// damaged entry) is refused, as the decoders refuse a number beyond the table's.
template <typename Record>
const Record& Named(const Record& r) {
    if (r.controller < 1 || r.controller > site::kMaxControllers)
        throw std::out_of_range("controller index " + std::to_string(r.controller));
    return r;
}

}  // namespace

PollingLoop::PollingLoop(EventEngine& engine, QTimer* timer, StatePanel& state_panel,
                         AfterPassJobs& jobs)
    : engine_(engine),
      timer_(timer),
      state_panel_(state_panel),
      jobs_(jobs),
      apply_timer_(std::make_unique<QTimer>()),
      outbox_([this] { WakeForApply(); }) {
    apply_timer_->setSingleShot(true);
    QObject::connect(apply_timer_.get(), &QTimer::timeout, [this] { Apply(false); });
    // A worker wakes the window's thread through a counter of the kernel's: nothing is
    // allocated on one thread and freed on the other, and what the wake-up is for waits in the
    // outbox, under its lock.
    wake_.fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_.fd >= 0 && QCoreApplication::instance()) {
        wake_notifier_ = std::make_unique<QSocketNotifier>(wake_.fd, QSocketNotifier::Read);
        QObject::connect(wake_notifier_.get(), &QSocketNotifier::activated, [this] {
            uint64_t count = 0;
            (void)!::read(wake_.fd, &count, sizeof count);
            wake_posted_ = false;
            ScheduleApply();
        });
    }
}

PollingLoop::~PollingLoop() = default;

PollingLoop::WakeCounter::~WakeCounter() {
    if (fd >= 0) ::close(fd);
}

int64_t PollingLoop::RevisitMs(int count) {
    const int64_t ms = kRevisitMsPerController * count;
    return ms > kTickMs ? std::min(ms, kLongestRevisitMs) : 0;
}

void PollingLoop::WriteConnection(int k, const QString& text) {
    state_panel_.WriteConnection(k, text);
}

void PollingLoop::EventTimer_Tq7000_Timer() {
    EventView& view = engine_.View();
    const int row = view.SelectedAccessRow();
    if (row != 0 && row != PhotoRowShown) {
        PhotoRowShown = row;
        const QString path = engine::RowPhotoPath(view.AccessRow(row));
        if (!path.isEmpty() && QFileInfo(path).isFile()) view.ShowPhoto(path);
        return;
    }
    if (switches::PollingEnabled() == 1) RunPass();
}

void PollingLoop::RunPass() {
    if (in_pass_) return;  // a tick from window events run inside this pass
    // A tick from inside a window's call to a terminal, or from the jobs after a pass: the
    // other controllers are visited meanwhile, the rest waits for the next whole pass.
    const bool visits_only = in_jobs_ || device::InDeviceCall();
    if (!visits_only && timer_) timer_->stop();
    bool completed = false;
    {
        in_pass_ = true;
        struct PassEnd {
            bool& in_pass;
            ~PassEnd() { in_pass = false; }
        } pass_end{in_pass_};
        if (!visits_only) ReplayJournal();
        engine::EventRouter& router = engine_.Router();
        const auto& open = router.GrantedPopupOpen;
        if (router.GrantedPopupNext != 1 &&
            std::all_of(open.begin() + 1, open.end(), [](int16_t o) { return o == 0; }))
            router.GrantedPopupNext = 1;
        if (!visits_only && InterChar(Setup(), 10) == u'0')
            engine_.View().ShowClock(engine_.Clock().Now());
        const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
        if (!visits_only) engine_.View().SetProgress(1, count);
        try {
            HandOver(count);
            if (visits_only) return;
            if (switches::PollingEnabled() == 0) return;  // the timer stays off until START
            // The pass waits a while for its visits, so that the jobs after it see their records.
            // No window event runs here: a request or job begun in this wait would wait for its
            // terminal with this pass unfinished and the timer off, holding every controller.
            workers_.WaitIdleQuietly(PassWaitMs);
            Apply(PassWaitMs < 0);
            if (switches::PollingEnabled() == 0) return;
            engine_.View().SetProgress(count, count);
        } catch (const std::exception& ex) {
            mdl_function::fnc_ErrorLog(
                {0, QString::fromStdString(ex.what()), QStringLiteral("Portora_DUZE")},
                QStringLiteral("F_MainScreen - EventTimer_Tq7000_Timer_err"));
        }
        completed = true;
    }
    if (completed) AfterPass();
}

void PollingLoop::UseJournal() {
    if (!journal_.Folder().isEmpty()) return;
    journal_ = engine::RecordJournal(engine::RecordJournal::ProgramJournalFolder());
}

engine::VisitPlan PollingLoop::Plan(int k) {
    UseJournal();
    const SetupConfig& s = Setup();
    const site::ControllerTable& t = site::Controllers();
    engine::VisitPlan p;
    p.controller = device::Resolve(k);
    p.element = p.controller.element ? p.controller.element : device::TRV9QPC1().Element(0);
    p.address = t.Address[k];
    p.port = t.Port[k].toInt();
    p.password = t.Password[k].toInt();
    p.tcp = s.ISCommTypeTcpIp == 1;
    p.clock_setting = s.TimeSetOff == 0;
    p.finish_transaction = InterOn(s, 2);
    p.door_display = s.DOORDISPLAY;
    p.state = site::Status()[k];
    p.now_ms = platform::SteadyNowMs();
    p.journal = journal_;
    p.resent_access = resent_access_[k].records;
    p.resent_system = resent_system_[k].records;
    return p;
}

void PollingLoop::HandOver(int count) {
    const SetupConfig& s = Setup();
    if (count > 0 && s.SPCNT.toInt() >= count) {
        HandOverPaced(count, s.SPTIME.toInt());
        return;
    }
    paced_k_ = 0;
    const int64_t now = platform::SteadyNowMs();
    const int64_t revisit = RevisitMs(count);
    // The visits are woken together once all are handed over.
    struct Woken {
        VisitWorkers& workers;
        ~Woken() { workers.Release(); }
    } woken{workers_};
    workers_.Hold();
    // Each controller is visited on its own thread; one whose last visit has not come back (a
    // terminal that answers slowly) is left out of this pass.
    for (int k = 1; k <= count; ++k) {
        if (switches::PollingEnabled() == 0) return;
        if (pending_[k] || (revisit > 0 && now - last_start_ms_[k] < revisit)) continue;
        Start(k);
    }
}

void PollingLoop::HandOverPaced(int count, int64_t pause_ms) {
    // A site that sets the pause wants its terminals read one after another, the pause apart.
    const int64_t now = platform::SteadyNowMs();
    if (paced_k_ != 0) {
        const bool ended = !pending_[paced_k_];
        if (!ended && now - paced_started_ms_ < kPacedSlowVisitMs) return;
        const int64_t from = ended ? paced_ended_ms_ : paced_started_ms_ + kPacedSlowVisitMs;
        // Both readings are whole milliseconds, cut down: one more keeps the pause whole.
        paced_due_ms_ = from + std::max<int64_t>(pause_ms, 0) + 1;
        paced_k_ = 0;
    }
    if (now < paced_due_ms_) return;
    for (int tried = 0; tried < count; ++tried) {
        const int k = paced_next_ > count ? 1 : paced_next_;
        paced_next_ = k + 1;
        if (switches::PollingEnabled() == 0) return;
        if (pending_[k] || !Start(k)) continue;
        paced_k_ = k;
        paced_started_ms_ = platform::SteadyNowMs();
        return;
    }
}

bool PollingLoop::Start(int k) {
    engine::VisitPlan plan = Plan(k);
    if (!workers_.Start(k,
                        [this, plan = std::move(plan), wait = Wait](Clock::time_point handed_over) {
                            engine::RunVisit(plan, handed_over, outbox_, wait);
                        }))
        return false;
    pending_[k] = true;
    last_start_ms_[k] = platform::SteadyNowMs();
    EventView& view = engine_.View();
    view.ShowController(k);
    view.SetStatusColour(k, kVisiting);
    return true;
}

bool PollingLoop::StopVisits(int ms) {
    const int cancelled = PlatformCancelled();  // a closing program keeps it set
    PlatformSetCancel(1);
    const bool idle = workers_.WaitIdle(ms);
    PlatformSetCancel(cancelled);
    if (IsWindowThread()) Apply(true);
    return idle;
}

void PollingLoop::AfterPass() {
    // Ticks in the waits of the jobs below visit the controllers meanwhile.
    if (timer_) timer_->start();
    in_jobs_ = true;
    struct JobsEnd {
        bool& in_jobs;
        ~JobsEnd() { in_jobs = false; }
    } jobs_end{in_jobs_};
    const SetupConfig& s = Setup();
    const QDateTime now = engine_.Clock().Now();
    // A job's failure is its own: the next pass comes all the same.
    Guarded("F_MainScreen - EventTimer_Tq7000_Timer_err", [&] {
        DailyRestart();
        // The job keeps its own once-a-day schedule, so a pass that misses midnight cannot
        // skip it.
        jobs_.fnc_DeleteRetiredUsers(engine_, now);
        if (InterOn(s, 5)) jobs_.fnc_tb_door_view(engine_);
        if (InterOn(s, 7)) jobs_.fnc_quenbydoor(engine_);
        if (InterOn(s, 8) && s.DatabaseType > 0 &&
            (!AutoSendNextTime.isValid() || now >= AutoSendNextTime)) {
            AutoSendNextTime = now.addSecs(60LL * s.SYNCTIME);
            jobs_.fnc_hospital_01(engine_);
        }
    });
    switches::PollingEnabled() = 1;
}

void PollingLoop::ReplayJournal() {
    if (replayed_) return;
    replayed_ = true;
    UseJournal();
    const engine::EventHistory::DayFileHold hold(engine_.History());
    engine::Unacknowledged resent;
    const QStringList unreadable = journal_.Replay(
        [this](const engine::JournalEntry& entry, std::vector<engine::ReadAccess> records) {
            Apply(engine::AccessBatch{0, std::move(records), entry});
        },
        [this](const engine::JournalEntry& entry, std::vector<engine::SystemRecord> records) {
            Apply(engine::SystemBatch{0, std::move(records), entry});
        },
        &resent);
    HoldSentAgain(resent.access, resent_access_);
    HoldSentAgain(resent.system, resent_system_);
    for (const QString& path : unreadable)
        LogVisitError(QStringLiteral("records left by an earlier run cannot be read: ") + path);
}

void PollingLoop::SendFinishEventTransaction(int k) {
    const device::ControllerHandle c = device::Resolve(k);
    engine::SendFinishEventTransaction(c, c.element ? *c.element : *device::TRV9QPC1().Element(0));
}

// The window's side: what the visits hand back is applied here, in the order it came.

void PollingLoop::WakeForApply() {
    // Any thread.
    if (wake_posted_.exchange(true) || !wake_notifier_) return;
    const uint64_t one = 1;
    (void)!::write(wake_.fd, &one, sizeof one);
}

void PollingLoop::ScheduleApply() {
    if (apply_timer_->isActive()) return;
    const int64_t since =
        applied_ == Clock::time_point{}
            ? kApplyEveryMs
            : std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - applied_)
                  .count();
    apply_timer_->start(static_cast<int>(std::max<int64_t>(0, kApplyEveryMs - since)));
}

void PollingLoop::Apply(bool all) {
    // Told after the records, outside their routing, which the notices' own routing would upset.
    struct Notices {
        EventEngine& e;
        std::vector<engine::SystemEventText>& journal;
        ~Notices() {
            std::vector<engine::SystemEventText> told = std::exchange(journal, {});
            for (engine::SystemEventText& text : e.History().TakeNotices())
                told.push_back(std::move(text));
            for (const engine::SystemEventText& text : told)
                Guarded("F_MainScreen - EventPolling_err", [&] {
                    e.Router().Route(engine::kMessage, engine::SystemEvent(e.Clock(), text));
                });
        }
    } notices{engine_, journal_notices_};
    const Clock::time_point began = Clock::now();
    if (applying_.empty()) applied_ = began;
    // What the history could not take is tried again, in its order, before anything newer.
    Guarded("F_MainScreen - EventPolling_err", [&] { engine_.History().Retry(); });
    for (;;) {
        if (!all && Clock::now() - began >= std::chrono::milliseconds(kApplyBudgetMs)) {
            if (!outbox_.Empty()) ScheduleApply();
            return;
        }
        std::optional<engine::VisitItem> item = outbox_.Take(applying_);
        if (!item) return;
        const int k = engine::ControllerOf(*item);
        applying_.insert(k);
        struct Applied {
            std::set<int>& applying;
            int k;
            ~Applied() { applying.erase(k); }
        } applied{applying_, k};
        // Nothing may leave the window's event: each record's failure is its own already.
        Guarded("F_MainScreen - EventPolling_err", [&] { Apply(*item); });
    }
}

void PollingLoop::Apply(engine::VisitItem& item) {
    std::visit([this](auto& i) { Apply(i); }, item);
}

void PollingLoop::Apply(const engine::AccessBatch& batch) {
    engine::EventHistory& history = engine_.History();
    const engine::EventHistory::DayFileHold hold(history);
    uint32_t i = batch.entry.FirstUnstored();
    for (const engine::ReadAccess& a : batch.records) {
        const engine::JournalPlace place(batch.entry, i++);
        if (batch.entry.IsStored(place.index)) continue;
        Guarded("F_MainScreen - logAddForGlog_err", [&] {
            engine_.logAddForGlog(Named(a.record), batch.entry.Empty() ? nullptr : &place);
        });
        history.Routed(place);
    }
    history.EntryRouted(batch.entry);
}

void PollingLoop::Apply(const engine::SystemBatch& batch) {
    engine::EventHistory& history = engine_.History();
    const engine::EventHistory::DayFileHold hold(history);
    uint32_t i = batch.entry.FirstUnstored();
    for (const engine::SystemRecord& r : batch.records) {
        const engine::JournalPlace place(batch.entry, i++);
        if (batch.entry.IsStored(place.index)) continue;
        Guarded("F_MainScreen - logAddForSlog_err",
                [&] { engine_.logAddForSlog(Named(r), batch.entry.Empty() ? nullptr : &place); });
        history.Routed(place);
    }
    history.EntryRouted(batch.entry);
}

void PollingLoop::Apply(const engine::FetchedPhoto& photo) {
    const engine::AccessRecord& r = photo.record;
    Guarded("F_MainScreen - PhotoLog_err", [&] {
        const QString path =
            engine::PhotoPath(photo.controller_name, r.year, r.month, r.day, r.hour, r.minute,
                              r.second, engine::PhotoUserText(photo.owner));
        if (!engine::SavePhoto(path, photo.jpeg)) throw std::runtime_error("cannot write photo");
        engine_.View().ShowPhoto(path);
        engine_.View().SelectAccessRow(1);
    });
}

void PollingLoop::Apply(engine::VisitOutcome& o) {
    const int k = o.k;
    if (k < 1 || k > site::kMaxControllers) return;
    pending_[k] = false;
    resent_access_[k].DropWhen(o.access_returned);
    resent_system_[k].DropWhen(o.system_returned);
    resent_access_[k].Hold(o.access_unacknowledged);
    resent_system_[k].Hold(o.system_unacknowledged);
    if (k == paced_k_) paced_ended_ms_ = o.ended_ms;
    if (!o.fault.isEmpty()) LogVisitError(o.fault);
    NoteJournal(o);
    if (o.end == VisitEnd::Skipped || o.end == VisitEnd::NotKept) return;
    const SetupConfig& s = Setup();
    const bool exam = s.ExaminationMode == 1;
    const engine::RunStateChange change = engine::ApplyToRunState(
        site::Status()[k], o, engine_.Clock().Now(), s.PingFailSave == 1, exam);
    EventView& view = engine_.View();
    switch (o.end) {
        case VisitEnd::Skipped:
        case VisitEnd::NotKept:
        case VisitEnd::ClockSet:  // the cell stays yellow, the row unwritten
            return;
        case VisitEnd::NoPing:
            view.SetStatusColour(k, exam ? kNothingNew : kUnreachable);
            if (change.record_outage) RecordOutage(k);
            Failure(k, {Mod_LanguageTable::LanguageTable()[277], 0, false}, change);
            return;
        case VisitEnd::ConnectLater:
            view.SetStatusColour(k, kUnreachable);
            return;
        case VisitEnd::ConnectFailed:
            Failure(k, {Mod_LanguageTable::LanguageTable()[277], 0, false}, change);
            return;
        case VisitEnd::Failed:
            Failure(k, o.failure, change);
            return;
        case VisitEnd::NothingNew:
            view.SetStatusColour(k, kNothingNew);
            WriteConnection(k, QStringLiteral("OK"));
            return;
        case VisitEnd::Done:
            if (o.door_mode && engine_.Panels().MapPanelOpen() == 1)
                engine_.Panels().RedrawAllByDoor(k);
            WriteConnection(k, QStringLiteral("OK"));
            view.SetStatusColour(k, o.error == device::kAllRead ? kNothingNew : kAllNew);
            return;
    }
}

void PollingLoop::NoteJournal(const engine::VisitOutcome& o) {
    QString told, name;
    if (!o.journal_error.isEmpty() && !journal_outage_) {
        journal_outage_ = true;
        told = o.journal_error + QStringLiteral(
                                     " | the journal cannot be written; the terminals "
                                     "keep their records until it can");
        name = QStringLiteral("History Error");
    } else if (o.journal_error.isEmpty() && o.journalled && journal_outage_) {
        journal_outage_ = false;
        told = QStringLiteral("the journal is written again");
        name = QStringLiteral("History Restored");
    }
    if (told.isEmpty()) return;
    LogVisitError(told);
    journal_notices_.push_back({.place = QStringLiteral("HOST-PC"), .name = name, .desc = told});
}

void PollingLoop::RecordOutage(int k) {
    const QDateTime now = engine_.Clock().Now();
    const QDate d = now.date();
    const QTime h = now.time();
    const engine::SystemRecord outage{k,          0,         0,       engine::kPingErrorCode,
                                      d.year(),   d.month(), d.day(), h.hour(),
                                      h.minute(), h.second()};
    Guarded("F_MainScreen - logAddForSlog_err", [&] { engine_.logAddForSlog(outage); });
}

void PollingLoop::DailyRestart() {
    const SetupConfig& s = Setup();
    if (!InterOn(s, 6)) return;
    // Anything but "hh:mm" names no time of day.
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    if (!hhmm.match(s.STARTTIME).hasMatch()) return;
    const QTime start = QTime::fromString(s.STARTTIME, QStringLiteral("HH:mm"));
    const QDateTime now = engine_.Clock().Now();
    // The window is wide enough for any pass to fall in it; the restart is wanted once a day,
    // the day being the window's own (a window from 23:59 ends the next day).
    for (const QDate day : {now.date(), now.date().addDays(-1)}) {
        const QDateTime opens(day, start);
        if (now < opens || now > opens.addSecs(kRestartWindowSeconds)) continue;
        if (restarted_on_ == day) return;
        restarted_on_ = day;
        jobs_.fnc_restartall();
        return;
    }
}

void PollingLoop::Failure(int k, const engine::VisitFailure& failure,
                          const engine::RunStateChange& change) {
    const bool exam = Setup().ExaminationMode == 1;
    const QString& name = site::Controllers().ControllerName[k];
    using Step = engine::RunStateChange::Failure;
    if (change.failure == Step::NoResponse) {
        const engine::SystemEventText text{
            .place = name, .name = QStringLiteral("No Response"), .desc = failure.reason};
        Guarded("F_MainScreen - EventPolling_err", [&] {
            engine_.Router().Route(engine::kMessage, engine::SystemEvent(engine_.Clock(), text));
        });
    } else {
        // A terminal that took the whole deadline of an exchange without answering is logged
        // once per run of failures.
        if (change.first_failure && failure.unanswered)
            mdl_function::fnc_ErrorLog(
                {failure.code,
                 QStringLiteral("controller ") + name +
                     QStringLiteral(" did not answer in time: ") + failure.reason,
                 QStringLiteral("Portora_DUZE")},
                QStringLiteral("F_MainScreen - EventPolling_err"));
        if (exam)
            engine_.View().SetStatusColour(k, kNothingNew);
        else if (change.failure == Step::ShowPanel)
            state_panel_.ShowPanel();
    }
    WriteConnection(k, exam ? QStringLiteral("OK") : failure.reason);
    if (failure.code == device::kConnectFailed) engine_.View().SetStatusColour(k, kUnreachable);
}
