#include "engine/polling_loop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "config/error_log.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "config/window_thread.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/machine_gate.h"
#include "data/mod_transferdata_door.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "engine/photo_log.h"
#include "platform/pump.h"

const QColor PollingLoop::kVisiting(255, 255, 0);
const QColor PollingLoop::kUnreachable(255, 0, 0);
const QColor PollingLoop::kNothingNew(0, 0, 0);
const QColor PollingLoop::kAllNew(0, 255, 0);

namespace {

constexpr int kPingTries = 3;
constexpr int kPhotoAttempts = 3;
constexpr int kStatePanelFailures = 20;
constexpr int kNoResponseFailures = 80;
// A read's cache holds what one acknowledgement covered; this only bounds a broken one.
constexpr int kMaxRecordsPerRead = 1 << 20;
// Records a worker hands to the window's thread at once: few enough that the lists grow while
// a backlog is read, many enough that the hand-over costs nothing.
constexpr size_t kRecordsPerBatch = 64;
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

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

// The controller's element, or element 0 (which reaches every connected terminal) when its own
// was never created.
device::TRV9QPC& Element(const device::ControllerHandle& c) {
    return c.element ? *c.element : *device::TRV9QPC1().Element(0);
}

// An access record as the terminal handed it over, and whether a photo was taken with it.
struct ReadAccess {
    engine::AccessRecord record;
    bool photo = false;
};

// The next access record of the last read; none when it has handed over all.
std::optional<ReadAccess> NextAccessRecord(const device::ControllerHandle& c, device::TRV9QPC& e) {
    ReadAccess a;
    engine::AccessRecord& r = a.record;
    r.controller = c.index;
    // The seconds come with the photo mark in their second byte.
    int32_t second_and_photo = 0;
    if (!e.GetGeneralLogData(c.machine, r.user, r.granted, r.method, r.doorMode, r.funKey, r.sensor,
                             r.year, r.month, r.day, r.hour, r.minute, second_and_photo))
        return std::nullopt;
    r.second = second_and_photo % 256;
    a.photo = (second_and_photo / 256) % 256 != 0;
    return a;
}

// The next system record of the last read; none when it has handed over all.
std::optional<engine::SystemRecord> NextSystemRecord(const device::ControllerHandle& c,
                                                     device::TRV9QPC& e) {
    engine::SystemRecord r;
    r.controller = c.index;
    if (!e.GetSuperLogData(c.machine, r.value, r.flag, r.code, r.year, r.month, r.day, r.hour,
                           r.minute, r.second))
        return std::nullopt;
    return r;
}

bool Passed(const QString& moment, const QDateTime& now) {
    const QDateTime when = QDateTime::fromString(moment, kMomentFormat);
    return !when.isValid() || now >= when;
}

}  // namespace

// What a visit has for the window's thread, handed over in one go: at its end, or together
// with records to store. An idle visit so wakes the window's thread once, not once per step.
class WindowHandOver {
  public:
    // f runs on the window's thread ahead of everything the visit hands over later, without
    // the visit waiting for it; it must own what it reads.
    void Post(std::function<void()> f) {
        PostToWindowThread(std::move(f));
        posted_ = true;
    }
    // f runs with the next hand-over; it must own what it reads.
    void Later(std::function<void()> f) { later_.push_back(std::move(f)); }
    // Runs what waits, then f, on the window's thread; returns when they have run.
    void Now(const std::function<void()>& f) {
        OnWindowThread([&] {
            RunLater();
            f();
        });
        posted_ = false;
    }
    // Hands over what waits; returns when it has run, and with it whatever was posted.
    void Flush() {
        if (later_.empty() && !posted_) return;
        OnWindowThread([&] { RunLater(); });
        posted_ = false;
    }
    // Hands over what waits without waiting for it; pending stays set until it has run.
    void Finish(std::atomic<bool>& pending) {
        if (later_.empty()) return;
        pending = true;
        auto steps = std::make_shared<std::vector<std::function<void()>>>();
        steps->swap(later_);
        PostToWindowThread([steps, &pending] {
            pending = false;  // first: a step may throw
            for (const std::function<void()>& f : *steps) f();
        });
    }

  private:
    void RunLater() {
        // Taken first: a step may throw, and what is left must not run twice.
        std::vector<std::function<void()>> steps;
        steps.swap(later_);
        for (const std::function<void()>& f : steps) f();
    }
    std::vector<std::function<void()>> later_;
    bool posted_ = false;
};

void PollingLoop::Pause(int ms) {
    PauseFrom(Clock::now(), ms);
}

void PollingLoop::PauseFrom(Clock::time_point start, int ms) {
    const Clock::time_point due = start + std::chrono::milliseconds(std::max(ms, 0));
    if (Wait) {
        Wait(ms);
    } else if (IsWindowThread()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        Mod_GeneralFun::fnc_DelayPoll(static_cast<int>(std::max<int64_t>(left.count(), 0)));
    } else {
        std::this_thread::sleep_until(due);
    }
}

void PollingLoop::WriteConnection(int k, const QString& text) {
    state_panel_.WriteConnection(k, text);
}

void PollingLoop::Pump() {
    if (!IsWindowThread()) return;  // a worker's records are stored on the window's thread
    if (pumped_.isValid() && pumped_.elapsed() < kPumpEveryMs) return;
    QCoreApplication::processEvents();
    pumped_.start();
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
    // Not from inside a window's call to a terminal (its waits run window events): the link
    // is busy there, and the timer ticks again.
    if (shell::PollingEnabled() == 1 && !device::InDeviceCall()) RunPass();
}

void PollingLoop::RunPass() {
    if (in_pass_) return;  // a tick from the window events a wait of this pass runs
    if (timer_) timer_->stop();
    in_pass_ = true;
    struct PassEnd {
        bool& in_pass;
        ~PassEnd() { in_pass = false; }
    } pass_end{in_pass_};
    engine::EventRouter& router = engine_.Router();
    const auto& open = router.GrantedPopupOpen;
    if (router.GrantedPopupNext != 1 &&
        std::all_of(open.begin() + 1, open.end(), [](int16_t o) { return o == 0; }))
        router.GrantedPopupNext = 1;
    const SetupConfig& s = Setup();
    if (InterChar(s, 10) == u'0') engine_.View().ShowClock(engine_.Clock().Now());
    const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
    engine_.View().SetProgress(1, count);
    try {
        DailyRestart();
        // Each controller is visited on its own thread; one whose last visit still runs (a
        // terminal that answers slowly) is left out of this pass.
        for (int k = 1; k <= count; ++k) {
            if (shell::PollingEnabled() == 0) return;  // the timer stays off until START
            // A visit that ended after the last pass's wait may still have its hand-over
            // queued: the next visit must see what it stores.
            if (handing_over_[k]) continue;
            workers_.Start(k, [this, k](Clock::time_point handed_over) { Visit(k, handed_over); });
        }
        // The pass waits a while for its visits, so that the jobs after it see their records.
        workers_.WaitIdle(PassWaitMs);
        if (shell::PollingEnabled() == 0) return;
        engine_.View().SetProgress(count, count);
    } catch (const std::exception& ex) {
        mdl_function::fnc_ErrorLog(
            {0, QString::fromStdString(ex.what()), QStringLiteral("Portora_DUZE")},
            QStringLiteral("F_MainScreen - EventTimer_Tq7000_Timer_err"));
    }
    AfterPass();
}

void PollingLoop::Visit(int k, Clock::time_point handed_over) {
    const device::ControllerHandle c = device::Resolve(k);
    // A window or job using this terminal keeps it for now; the next pass visits it.
    if (!device::BeginVisit(c.machine, std::this_thread::get_id())) return;
    struct VisitEnd {
        int32_t machine;
        ~VisitEnd() { device::EndVisit(machine); }
    } visit_end{c.machine};
    try {
        EventPolling(c, handed_over);
        const SetupConfig& s = Setup();
        if (s.SPCNT.toInt() >= site::Controllers().ControllerCount) Pause(s.SPTIME.toInt());
    } catch (const std::exception& ex) {
        OnWindowThread([&] {
            mdl_function::fnc_ErrorLog(
                {0, QString::fromStdString(ex.what()), QStringLiteral("Portora_DUZE")},
                QStringLiteral("F_MainScreen - EventPolling_err"));
        });
    }
}

bool PollingLoop::StopVisits(int ms) {
    const int cancelled = PlatformCancelled();  // a closing program keeps it set
    PlatformSetCancel(1);
    const bool idle = workers_.WaitIdle(ms);
    PlatformSetCancel(cancelled);
    return idle;
}

void PollingLoop::AfterPass() {
    const SetupConfig& s = Setup();
    const QDateTime now = engine_.Clock().Now();
    // The job keeps its own once-a-day schedule, so a pass that misses midnight cannot skip it.
    jobs_.fnc_DeleteRetiredUsers(engine_, now);
    if (InterOn(s, 5)) jobs_.fnc_tb_door_view(engine_);
    if (InterOn(s, 7)) jobs_.fnc_quenbydoor(engine_);
    if (InterOn(s, 8) && s.DatabaseType > 0 &&
        (!AutoSendNextTime.isValid() || now >= AutoSendNextTime)) {
        AutoSendNextTime = now.addSecs(60LL * s.SYNCTIME);
        jobs_.fnc_hospital_01(engine_);
    }
    if (timer_) timer_->start();
    shell::PollingEnabled() = 1;
}

void PollingLoop::EventPolling(int k) {
    EventPolling(device::Resolve(k), Clock::now());
}

void PollingLoop::EventPolling(const device::ControllerHandle& c, Clock::time_point began) {
    WindowHandOver window;
    try {
        VisitSteps(c, window, began);
    } catch (...) {
        window.Flush();
        throw;
    }
    // Not waited for: the pass's wait runs it, so a visit ends without waking the window's
    // thread and then being woken by it.
    if (c.index >= 1 && c.index <= site::kMaxControllers)
        window.Finish(handing_over_[c.index]);
    else
        window.Flush();
}

void PollingLoop::VisitSteps(const device::ControllerHandle& c, WindowHandOver& window,
                             Clock::time_point began) {
    const int k = c.index;
    if (k < 1 || k > site::kMaxControllers) return;
    const SetupConfig& s = Setup();
    const site::ControllerStatus& st = site::Status();
    const site::ControllerTable& t = site::Controllers();
    EventView& view = engine_.View();
    int32_t error = 0;

    window.Post([&view, k] {
        view.ShowController(k);
        view.SetStatusColour(k, kVisiting);
    });
    PauseFrom(began, kVisitWaitMs);

    if (s.ISCommTypeTcpIp == 1 && Mod_PingTest::fnc_Ping(t.Address[k], kPingTries) != 0) {
        window.Later([this, &view, k, error, exam = s.ExaminationMode == 1] {
            view.SetStatusColour(k, exam ? kNothingNew : kUnreachable);
            PingFailed(k);
            Failure(k, Mod_LanguageTable::LanguageTable()[277], error);
        });
        return;
    }
    window.Later([k] { site::Status().PingErrorLogged[k] = 0; });

    device::TRV9QPC& e = Element(c);
    if (st.ConnectionState[k] == 1) {
        // A terminal that refused the connect (still booting, say) is tried again later.
        if (site::SteadyNowMs() < st.ConnectAgainAt[k]) {
            window.Later([&view, k] { view.SetStatusColour(k, kUnreachable); });
            return;
        }
        QString address = t.Address[k];
        if (!e.ConnectTcpip(c.machine, address, t.Port[k].toInt(), t.Password[k].toInt())) {
            int32_t code = 0;
            e.GetLastError(c.machine, code);
            window.Later([this, k, code, error] {
                site::NoteFailedConnect(k, code);
                Failure(k, Mod_LanguageTable::LanguageTable()[277], error);
            });
            return;
        }
        window.Later([k] { site::Status().ConnectionState[k] = 0; });
    }
    if (s.TimeSetOff == 0 && Mod_TQ7000::fnc_TimeSync(c)) return;

    if (e.ReadGeneralLogData(c.machine)) {
        ReadAccessRecords(c, e, window);
        if (InterOn(s, 2) && st.AccessLogMarker[k].isEmpty()) {
            SendFinishEventTransaction(c);
            window.Later([k] { site::Status().AccessLogMarker[k] = QStringLiteral("N"); });
        }
    } else {
        if (EndsVisit(c, e, error, window)) return;
    }

    const bool system_new = e.ReadSuperLogData(c.machine);
    Pump();
    if (system_new) {
        const int32_t last_code = ReadSystemRecords(c, e, window);
        if (InterOn(s, 2) && (st.SystemLogMarker[k].isEmpty() || last_code == engine::kAlarmCode)) {
            SendFinishEventTransaction(c);
            window.Later([k] { site::Status().SystemLogMarker[k] = QStringLiteral("N"); });
        }
    } else {
        if (EndsVisit(c, e, error, window)) return;
        const int32_t mode = Mod_TransferData::fnc_GetDoorMode(c);
        int32_t sensor = st.DoorSensorValue[k];
        if (s.DOORDISPLAY == 0)
            sensor = Mod_TransferData::fnc_GetDoorSensor(c);
        else if (s.DOORDISPLAY == 1)
            sensor = Mod_TransferData::fnc_GetLockStatusXML(c);
        window.Later([this, k, mode, sensor] {
            site::Status().DoorModeValue[k] = mode;
            site::Status().DoorSensorValue[k] = sensor;
            if (engine_.Panels().MapPanelOpen() == 1) engine_.Panels().RedrawAllByDoor(k);
        });
    }
    window.Later([this, &view, k, error] {
        WriteConnection(k, QStringLiteral("OK"));
        view.SetStatusColour(k, error == device::kAllRead ? kNothingNew : kAllNew);
    });
}

void PollingLoop::PingFailed(int k) {
    const SetupConfig& s = Setup();
    site::ControllerStatus& st = site::Status();
    const QDateTime now = engine_.Clock().Now();
    if (s.PingFailSave != 1 || !Passed(st.PingErrorNextTime[k], now)) return;
    st.PingErrorNextTime[k] = now.addSecs(5 * 60).toString(kMomentFormat);
    if (st.PingErrorLogged[k] == 1) return;
    const QDate d = now.date();
    const QTime h = now.time();
    const engine::SystemRecord outage{k,          0,         0,       engine::kPingErrorCode,
                                      d.year(),   d.month(), d.day(), h.hour(),
                                      h.minute(), h.second()};
    Guarded("F_MainScreen - logAddForSlog_err", [&] { engine_.logAddForSlog(outage); });
    st.PingErrorLogged[k] = 1;
}

bool PollingLoop::EndsVisit(const device::ControllerHandle& c, device::TRV9QPC& e, int32_t& error,
                            WindowHandOver& window) {
    const int k = c.index;
    e.GetLastError(c.machine, error);
    const int32_t code = error;
    if (code != device::kDeviceOk && code != device::kAllRead) {
        const bool unanswered = device::Unanswered(code);  // of this thread's last call
        window.Later([this, k, code, unanswered] {
            Failure(k, device::DeviceErrorText(code), code, unanswered);
        });
        return true;
    }
    window.Later([k] { site::Status().FailureCount[k] = 0; });
    if (code == device::kAllRead) return false;
    window.Later([this, k] {
        engine_.View().SetStatusColour(k, kNothingNew);
        WriteConnection(k, QStringLiteral("OK"));
    });
    return true;
}

void PollingLoop::ReadAccessRecords(const device::ControllerHandle& c, device::TRV9QPC& e,
                                    WindowHandOver& window) {
    const int k = c.index;
    // The terminal has dropped what it handed over: each record is stored before anything
    // else can fail, a batch at a time to spare the window's thread a wake-up per record.
    std::vector<engine::AccessRecord> batch;
    const auto store = [&] {
        if (batch.empty()) return;
        window.Now([&] {
            site::Status().FailureCount[k] = 0;
            for (const engine::AccessRecord& r : batch)
                Guarded("F_MainScreen - logAddForGlog_err", [&] { engine_.logAddForGlog(r); });
        });
        batch.clear();
    };
    for (int n = 0; n < kMaxRecordsPerRead; ++n) {
        const std::optional<ReadAccess> next = NextAccessRecord(c, e);
        if (!next) break;
        batch.push_back(next->record);
        Pump();
        if (next->photo) {
            store();
            FetchPhoto(c, e, next->record, window);
        } else if (batch.size() >= kRecordsPerBatch) {
            store();
        }
    }
    store();
}

int32_t PollingLoop::ReadSystemRecords(const device::ControllerHandle& c, device::TRV9QPC& e,
                                       WindowHandOver& window) {
    const int k = c.index;
    int32_t last_code = 0;
    std::vector<engine::SystemRecord> batch;
    const auto store = [&] {
        if (batch.empty()) return;
        window.Now([&] {
            site::Status().FailureCount[k] = 0;
            for (const engine::SystemRecord& r : batch)
                Guarded("F_MainScreen - logAddForSlog_err", [&] { engine_.logAddForSlog(r); });
        });
        batch.clear();
    };
    for (int n = 0; n < kMaxRecordsPerRead; ++n) {
        const std::optional<engine::SystemRecord> next = NextSystemRecord(c, e);
        if (!next) break;
        last_code = next->code;
        batch.push_back(*next);
        Pump();
        if (batch.size() >= kRecordsPerBatch) store();
    }
    store();
    return last_code;
}

void PollingLoop::FetchPhoto(const device::ControllerHandle& c, device::TRV9QPC& e,
                             const engine::AccessRecord& r, WindowHandOver& window) {
    // A refused event's photo is filed under no user.
    const int32_t owner = r.granted == 1 ? r.user : -1;
    std::vector<int32_t> buffer(engine::kPhotoBufferBytes / 4 + 1);
    for (int attempt = 0; attempt < kPhotoAttempts; ++attempt) {
        Pump();
        int32_t user = owner;
        int32_t year = r.year, month = r.month, day = r.day;
        int32_t hour = r.hour, minute = r.minute, second = r.second;
        std::fill(buffer.begin(), buffer.end(), 0);
        int32_t size = engine::kPhotoBufferBytes;
        const bool got = e.GetPhotoLogData(c.machine, user, year, month, day, hour, minute, second,
                                           size, buffer.data());
        Pump();
        if (!got || size <= 0 || size > engine::kPhotoBufferBytes) continue;
        const QByteArray jpeg(reinterpret_cast<const char*>(buffer.data()), size);
        window.Now([&] {
            Guarded("F_MainScreen - PhotoLog_err", [&] {
                const QString path =
                    engine::PhotoPath(c.name, r.year, r.month, r.day, r.hour, r.minute, r.second,
                                      engine::PhotoUserText(owner));
                if (!engine::SavePhoto(path, jpeg)) throw std::runtime_error("cannot write photo");
                engine_.View().ShowPhoto(path);
                engine_.View().SelectAccessRow(1);
            });
        });
        return;
    }
}

void PollingLoop::DailyRestart() {
    const SetupConfig& s = Setup();
    if (!InterOn(s, 6)) return;
    // Anything but "hh:mm" names no time of day.
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    if (!hhmm.match(s.STARTTIME).hasMatch()) return;
    const QTime start = QTime::fromString(s.STARTTIME, QStringLiteral("HH:mm"));
    const QDateTime now = engine_.Clock().Now();
    // The window is wide enough for any visit to fall in it; the restart is wanted once a day,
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

void PollingLoop::SendFinishEventTransaction(int k) {
    SendFinishEventTransaction(device::Resolve(k));
}

void PollingLoop::SendFinishEventTransaction(const device::ControllerHandle& c) {
    device::TRV9QPC& e = Element(c);
    const int32_t machine = c.machine;
    QString document;
    e.XML_AddString(document, QStringLiteral("REQUEST"), QStringLiteral("FinishEventTransaction"));
    e.XML_AddString(document, QStringLiteral("MSGTYPE"), QStringLiteral("request"));
    e.XML_AddInt(document, QStringLiteral("MachineID"), machine);
    e.GeneralOperationXML(machine, document);
}

void PollingLoop::Failure(int k, const QString& reason, int32_t error, bool unanswered) {
    const SetupConfig& s = Setup();
    const bool exam = s.ExaminationMode == 1;
    int16_t& count = site::Status().FailureCount[k];
    EventRecord& event = engine_.Event();
    if (count == kNoResponseFailures) {
        count = 0;
        // Only the reason is this event's; the rest of the record may be another event's.
        Mod_GeneralFun::fnc_ClearEventRecord(event);
        const QDateTime now = engine_.Clock().Now();
        event.EventDate = now.toString(QStringLiteral("yyyy-MM-dd"));
        event.EventTime = now.toString(QStringLiteral("HH:mm:ss"));
        event.EventPlace = site::Controllers().ControllerName[k];
        event.EventName = QStringLiteral("No Response");
        event.EventDesc = reason;
        Guarded("F_MainScreen - EventPolling_err",
                [&] { engine_.Router().SystemEvent_MessageLevel(); });
    } else {
        event.EventDesc = reason;
        // A terminal that took the whole deadline of an exchange without answering is logged
        // once per run of failures.
        if (count == 0 && unanswered)
            mdl_function::fnc_ErrorLog(
                {error,
                 QStringLiteral("controller ") + site::Controllers().ControllerName[k] +
                     QStringLiteral(" did not answer in time: ") + reason,
                 QStringLiteral("Portora_DUZE")},
                QStringLiteral("F_MainScreen - EventPolling_err"));
        if (exam)
            engine_.View().SetStatusColour(k, kNothingNew);
        else if (count == kStatePanelFailures)
            state_panel_.ShowPanel();
        ++count;
    }
    if (exam) event.EventDesc = QStringLiteral("OK");
    WriteConnection(k, event.EventDesc);
    if (error == device::kConnectFailed) engine_.View().SetStatusColour(k, kUnreachable);
}
