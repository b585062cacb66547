/*
 * Carries out one polling visit on the calling thread, from claiming the terminal to handing back
 * the outcome. Run claims the terminal and calls Steps, which goes through ping, connect, clock,
 * access log, system log and door state and stops at the first step that settles the visit.
 * Records and photos go to the outbox as they are ready; the outcome follows as the visit's last
 * item. The run state is read from the plan's copy, and changes to it travel back in the outcome.
 */
#include "engine/visit_run.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/machine_gate.h"
#include "data/mod_transferdata_door.h"
#include "engine/log_reads.h"
#include "engine/photo_log.h"
#include "engine/system_decoder.h"
#include "platform/pump.h"
#include "platform/steady_clock.h"

namespace engine {

namespace {

constexpr int kPingTries = 3;
constexpr int kPhotoAttempts = 3;

// Lives for a single visit and keeps references, so plan, outbox and wait must outlast the call to
// Run.
class Visit {
  public:
    using Clock = VisitClock;
    Visit(const VisitPlan& plan, VisitOutbox& outbox, const std::function<void(int)>& wait)
        : plan(plan), outbox_(outbox), wait_(wait) {}
    void Run(Clock::time_point began);

  private:
    void Steps(device::TRV9QPC& e, Clock::time_point began, VisitOutcome& o);
    // After a log read that brought nothing: true when its reason ends the visit (a device
    // failure, or a refusal without any code). returned: the read was answered.
    bool Ends(device::TRV9QPC& e, VisitOutcome& o, bool& returned);
    // A read's journalled pieces go to the window's thread, then their photos are fetched.
    void HandOn(device::TRV9QPC& e, std::vector<AccessBatch> batches);
    void FetchPhoto(device::TRV9QPC& e, const AccessRecord& r);
    // Pause until ms after start.
    void PauseFrom(Clock::time_point start, int ms);

    const VisitPlan& plan;
    VisitOutbox& outbox_;
    const std::function<void(int)>& wait_;
};

// Measured from start, so time already spent since then shortens the sleep: 30 ms late on a 100 ms
// pause sleeps 70, and a start too far back does not sleep at all. A given wait function gets the
// full ms instead.
void Visit::PauseFrom(Clock::time_point start, int ms) {
    if (wait_)
        wait_(ms);
    else
        std::this_thread::sleep_until(start + std::chrono::milliseconds(std::max(ms, 0)));
}

// An outcome is put in the outbox even when the terminal was taken or a step threw. In the first
// case it keeps its default end, Skipped.
void Visit::Run(Clock::time_point began) {
    VisitOutcome o;
    o.k = plan.controller.index;
    {
        const int32_t machine = plan.controller.machine;
        // A window or job using this terminal keeps it for now; the next pass visits it.
        if (device::BeginVisit(machine, std::this_thread::get_id())) {
            // The destructor gives the terminal back however Steps ends, by an early return or an
            // exception.
            struct Release {
                int32_t machine;
                ~Release() { device::EndVisit(machine); }
            } release{machine};
            try {
                Steps(*plan.element, began, o);
            } catch (const std::exception& ex) {
                // Steps fills o in place, so what it had noted before the throw is still handed
                // back along with the message.
                o.fault = QString::fromStdString(ex.what());
            }
        }
    }
    // Handed back once the terminal is free: applying it may call the terminal.
    o.ended_ms = platform::SteadyNowMs();
    outbox_.Put(std::move(o));
}

void Visit::Steps(device::TRV9QPC& e, Clock::time_point began, VisitOutcome& o) {
    const device::ControllerHandle& c = plan.controller;
    const int32_t m = c.machine;
    PauseFrom(began, kVisitWaitMs);

    if (plan.tcp && Mod_PingTest::fnc_Ping(plan.address, kPingTries) != 0) {
        o.end = VisitEnd::NoPing;
        return;
    }
    // A ConnectionState of 1 means the terminal has to be connected before it is read; with other
    // values the visit goes straight on.
    if (plan.state.ConnectionState == 1) {
        // A terminal that refused the connect (still booting, say) is tried again later.
        if (plan.now_ms < plan.state.ConnectAgainAt) {
            o.end = VisitEnd::ConnectLater;
            return;
        }
        QString address = plan.address;
        if (!e.ConnectTcpip(m, address, plan.port, plan.password)) {
            e.GetLastError(m, o.connect_error);
            o.end = VisitEnd::ConnectFailed;
            return;
        }
        o.connected = true;
    }
    if (plan.clock_setting) {
        int32_t counter = plan.state.TimeSyncCounter;
        const bool set = Mod_TQ7000::fnc_TimeSync(c, counter);
        // Handed back whether or not the clock was set, so that the count carries on into the next
        // visit's plan.
        o.time_sync_counter = counter;
        if (set) {
            o.end = VisitEnd::ClockSet;
            return;
        }
    }

    std::vector<AccessBatch> access;
    const LogRead access_read =
        ReadAccessLog(plan.controller.index, m, e, plan.journal, plan.resent_access.get(), access,
                      o.journal_error, &o.access_unacknowledged);
    o.journalled = !access.empty();
    // Comes before the NotKept check: pieces journalled before the journal failed still have to
    // reach the window's thread.
    HandOn(e, std::move(access));
    if (access_read == LogRead::NotKept) {
        o.end = VisitEnd::NotKept;
        return;
    }
    if (access_read == LogRead::New) {
        o.read_answered = true;
        o.access_returned = true;
        // An empty marker means the document is still to be sent. Applying the outcome sets the
        // marker to N, which keeps later visits from sending it again.
        if (plan.finish_transaction && plan.state.AccessLogMarker.isEmpty()) {
            SendFinishEventTransaction(c, e);
            o.access_marker = true;
        }
    } else if (Ends(e, o, o.access_returned)) {
        return;
    }

    std::vector<SystemBatch> system;
    // A piece sent again whole hands on no record: the code is the read's last.
    SystemRecord last;
    const LogRead system_read =
        ReadSystemLog(plan.controller.index, m, e, plan.journal, plan.resent_system.get(), system,
                      o.journal_error, &last, &o.system_unacknowledged);
    const int32_t last_code = system.empty() ? 0 : last.code;
    o.journalled = o.journalled || !system.empty();
    for (SystemBatch& b : system) outbox_.Put(std::move(b));
    if (system_read == LogRead::NotKept) {
        o.end = VisitEnd::NotKept;
        return;
    }
    if (system_read == LogRead::New) {
        o.read_answered = true;
        o.system_returned = true;
        // Unlike for the access log, an alarm as the read's last record sends the document even
        // when the marker is already set.
        if (plan.finish_transaction &&
            (plan.state.SystemLogMarker.isEmpty() || last_code == kAlarmCode)) {
            SendFinishEventTransaction(c, e);
            o.system_marker = true;
        }
    } else {
        // The door is asked only when the system log had nothing new, so a visit that brought
        // system records leaves the door values as they were. A door_display other than 0 or 1
        // leaves the sensor value alone too.
        if (Ends(e, o, o.system_returned)) return;
        o.door_mode = Mod_TransferData::fnc_GetDoorMode(c);
        if (plan.door_display == 0)
            o.door_sensor = Mod_TransferData::fnc_GetDoorSensor(c);
        else if (plan.door_display == 1)
            o.door_sensor = Mod_TransferData::fnc_GetLockStatusXML(c);
    }
    o.end = VisitEnd::Done;
}

// Sorts the code three ways: kAllRead lets the visit go on, kDeviceOk ends it as NothingNew, and
// any other code ends it as Failed. The first two count as an answer from the terminal, which
// clears the failure count later.
bool Visit::Ends(device::TRV9QPC& e, VisitOutcome& o, bool& returned) {
    e.GetLastError(plan.controller.machine, o.error);
    const int32_t code = o.error;
    if (code != device::kDeviceOk && code != device::kAllRead) {
        // Unanswered looks at this thread's last call. A wait a closing program cut is no
        // terminal that let its deadline pass.
        o.failure = {device::DeviceErrorText(code), code,
                     device::Unanswered(code) && !PlatformCancelled()};
        o.end = VisitEnd::Failed;
        return true;
    }
    o.read_answered = true;
    returned = true;
    if (code == device::kAllRead) return false;
    o.end = VisitEnd::NothingNew;
    return true;
}

// The photo records are copied out before their batch is moved away. Fetching waits until all
// batches are in the outbox, so slow photos do not hold up the records, and a photo comes after
// its record.
void Visit::HandOn(device::TRV9QPC& e, std::vector<AccessBatch> batches) {
    std::vector<AccessRecord> photos;
    for (AccessBatch& b : batches) {
        for (const ReadAccess& a : b.records)
            if (a.photo) photos.push_back(a.record);
        outbox_.Put(std::move(b));
    }
    for (const AccessRecord& r : photos) FetchPhoto(e, r);
}

// Makes up to kPhotoAttempts tries and hands on the first usable photo; when all fail, nothing is
// put in the outbox and the visit goes on.
void Visit::FetchPhoto(device::TRV9QPC& e, const AccessRecord& r) {
    // A refused event's photo is filed under no user.
    const int32_t owner = r.granted == 1 ? r.user : -1;
    // The extra element makes up for the rounding down: 10 bytes would need 10 / 4 + 1 = 3
    // elements, which hold 12.
    std::vector<int32_t> buffer(kPhotoBufferBytes / 4 + 1);
    for (int attempt = 0; attempt < kPhotoAttempts; ++attempt) {
        // The arguments, the buffer and the size are set afresh for each try, so nothing a failed
        // call left in them reaches the next.
        int32_t user = owner;
        int32_t year = r.year, month = r.month, day = r.day;
        int32_t hour = r.hour, minute = r.minute, second = r.second;
        std::fill(buffer.begin(), buffer.end(), 0);
        int32_t size = kPhotoBufferBytes;
        const bool got = e.GetPhotoLogData(plan.controller.machine, user, year, month, day, hour,
                                           minute, second, size, buffer.data());
        // The size comes back from the call, so it is checked against the buffer before that many
        // bytes are copied.
        if (!got || size <= 0 || size > kPhotoBufferBytes) continue;
        FetchedPhoto photo;
        photo.k = plan.controller.index;
        photo.controller_name = plan.controller.name;
        photo.record = r;
        photo.owner = owner;
        photo.jpeg = QByteArray(reinterpret_cast<const char*>(buffer.data()), size);
        outbox_.Put(std::move(photo));
        return;
    }
}

}  // namespace

// The result of the call is not looked at, so the markers set by Steps say that the document was
// sent, not that it was accepted.
void SendFinishEventTransaction(const device::ControllerHandle& c, device::TRV9QPC& e) {
    const int32_t machine = c.machine;
    QString document;
    e.XML_AddString(document, QStringLiteral("REQUEST"), QStringLiteral("FinishEventTransaction"));
    e.XML_AddString(document, QStringLiteral("MSGTYPE"), QStringLiteral("request"));
    e.XML_AddInt(document, QStringLiteral("MachineID"), machine);
    e.GeneralOperationXML(machine, document);
}

// Blocks until the visit is over, as the pause and the terminal's calls run on the caller's
// thread. plan.element must not be null, since Run dereferences it.
void RunVisit(const VisitPlan& plan, VisitClock::time_point began, VisitOutbox& outbox,
              const std::function<void(int ms)>& wait) {
    Visit(plan, outbox, wait).Run(began);
}

}  // namespace engine
