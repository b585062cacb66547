/*
 * Turns a finished visit's outcome into changes of its controller's run state and tells the caller
 * what else is due. The outcome's optional fields overwrite the state only when the visit filled
 * them in.
 */
#include "engine/visit_plan.h"

namespace engine {

namespace {

constexpr int kStatePanelFailures = 20;
constexpr int kNoResponseFailures = 80;
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A moment that is empty or unreadable counts as passed, so a controller without one is not held
// back.
bool Passed(const QString& moment, const QDateTime& now) {
    const QDateTime when = QDateTime::fromString(moment, kMomentFormat);
    return !when.isValid() || now >= when;
}

bool IsFailure(VisitEnd end) {
    return end == VisitEnd::NoPing || end == VisitEnd::ConnectFailed || end == VisitEnd::Failed;
}

}  // namespace

int ControllerOf(const VisitItem& item) {
    return std::visit([](const auto& i) { return i.k; }, item);
}

RunStateChange ApplyToRunState(site::ControllerRunState& s, const VisitOutcome& o,
                               const QDateTime& now, bool ping_fail_save, bool exam,
                               int64_t now_ms) {
    RunStateChange change;
    if (o.end == VisitEnd::Skipped || o.end == VisitEnd::NotKept) return change;
    if (o.end == VisitEnd::NoPing) {
        if (ping_fail_save && Passed(s.PingErrorNextTime, now)) {
            // One outage is recorded once, and a new one waits for this moment: recorded at 10:00,
            // back at 10:01 and down again at 10:02, it is recorded at the first failed ping from
            // 10:05 on.
            s.PingErrorNextTime = now.addSecs(5 * 60).toString(kMomentFormat);
            change.record_outage = s.PingErrorLogged != 1;
            s.PingErrorLogged = 1;
        }
    } else {
        s.PingErrorLogged = 0;
    }
    if (o.end == VisitEnd::ConnectFailed) s.NoteFailedConnect(o.connect_error, now_ms);
    if (o.connected) s.NoteConnected();
    if (o.time_sync_counter) s.TimeSyncCounter = *o.time_sync_counter;
    // Cleared before the failure is counted, so a visit whose access read was answered and whose
    // system read failed is the first failure of a new run.
    if (o.read_answered) s.FailureCount = 0;
    if (o.access_marker) s.AccessLogMarker = QStringLiteral("N");
    if (o.system_marker) s.SystemLogMarker = QStringLiteral("N");
    if (o.door_mode) s.DoorModeValue = *o.door_mode;
    if (o.door_sensor) s.DoorSensorValue = *o.door_sensor;
    if (!IsFailure(o.end)) return change;
    change.first_failure = s.FailureCount == 0;
    // Counting from a good visit, the 21st failure in a row brings the state panel forward and
    // the 81st raises "No Response", after which the count starts again.
    if (s.FailureCount == kNoResponseFailures) {
        s.FailureCount = 0;
        change.failure = RunStateChange::Failure::NoResponse;
        return change;
    }
    // The count is compared before it is raised: 20 here means this failure is the 21st. In
    // examination mode that one is merely counted.
    change.failure = !exam && s.FailureCount == kStatePanelFailures
                         ? RunStateChange::Failure::ShowPanel
                         : RunStateChange::Failure::Counted;
    ++s.FailureCount;
    return change;
}

}  // namespace engine
