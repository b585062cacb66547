// The one rule that turns a visit's outcome into its controller's run state, over visit ends,
// failure counts and flags; and the outbox's order of what visits hand back.
#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>
#include <string>
#include <vector>

#include "engine/visit_outbox.h"
#include "engine/visit_plan.h"

namespace {

using engine::RunStateChange;
using engine::VisitEnd;
using engine::VisitOutcome;
using Failure = RunStateChange::Failure;

// The rule is handed the time and does not read a clock, so the outage times in the table can be
// written out: five minutes after this is 10:05:00.
const QDateTime kNow(QDate(2026, 12, 17), QTime(10, 0, 0));
// A separate millisecond count used for connection retries. It need not match kNow, but the rule
// and the expected states must be given the same value.
constexpr int64_t kNowMs = 1000000;

// Starts each case with no failures, no logged outage and no connection state, set explicitly so
// that the table does not depend on the type's defaults.
site::ControllerRunState Fresh() {
    site::ControllerRunState s;
    s.FailureCount = 0;
    s.PingErrorLogged = 0;
    s.ConnectionState = 0;
    s.PingErrorNextTime.clear();
    return s;
}

// Each case prepares a state, applies one outcome, and compares both the returned change and the
// state left behind. The count drives the escalation: 21 brings the panel forward, 81 raises No
// Response and goes back to 0.
TEST(ApplyToRunState, EachVisitEndAndCount) {
    struct Case {
        const char* name;
        // May be empty, which leaves the state as Fresh() made it.
        std::function<void(site::ControllerRunState&)> before;
        VisitOutcome outcome;
        bool ping_fail_save = false;
        bool exam = false;
        // What the rule must return and leave.
        bool record_outage = false;
        // True when the count goes from 0 to 1, whatever kind of failure it was.
        bool first_failure = false;
        Failure failure = Failure::None;
        // Edits a copy of the prepared state, so a case names only the fields that must change and
        // all other compared fields are expected to stay as they were.
        std::function<void(site::ControllerRunState&)> after;
    };
    // Builds an outcome that carries only its end. The other fields keep their defaults.
    const auto end = [](VisitEnd e) {
        VisitOutcome o;
        o.end = e;
        return o;
    };
    // Carries a distinct value for each thing a successful visit hands over, so a flag that is not
    // taken over shows up in the comparison.
    VisitOutcome answered = end(VisitEnd::Done);
    answered.read_answered = true;
    answered.connected = true;
    answered.access_marker = true;
    answered.door_mode = 2;
    answered.door_sensor = 1;
    answered.time_sync_counter = 7;
    VisitOutcome refused = end(VisitEnd::ConnectFailed);
    // Both connect errors count as one failure in the same way. They differ in what
    // NoteFailedConnect() records for the next attempt.
    refused.connect_error = device::kLoginRefused;
    VisitOutcome unreachable = end(VisitEnd::ConnectFailed);
    unreachable.connect_error = device::kConnectFailed;

    const Case cases[] = {
        {"a skipped visit changes nothing", [](auto& s) { s.FailureCount = 5; },
         end(VisitEnd::Skipped), true, false, false, false, Failure::None,
         [](auto& s) { s.FailureCount = 5; }},
        {"a read the journal could not take is no failure of the terminal",
         [](auto& s) { s.FailureCount = 5; }, end(VisitEnd::NotKept), true, false, false, false,
         Failure::None, [](auto& s) { s.FailureCount = 5; }},
        {"a visit that read resets the count and takes every flag",
         [](auto& s) {
             // Just short of the panel threshold. A visit that read must bring this to 0 and not
             // merely lower it by one.
             s.FailureCount = 19;
             s.PingErrorLogged = 1;
             s.ConnectionState = 1;
         },
         answered, false, false, false, false, Failure::None,
         [](auto& s) {
             s.FailureCount = 0;
             s.PingErrorLogged = 0;
             // The expected state goes through the type's own method, so this checks that the rule
             // has the same effect, not what that effect is in detail.
             s.NoteConnected();
             s.TimeSyncCounter = 7;
             s.AccessLogMarker = QStringLiteral("N");
             s.NoteDoor(2, 1);
         }},
        {"the first failure of a run",
         {},
         end(VisitEnd::Failed),
         false,
         false,
         false,
         true,
         Failure::Counted,
         [](auto& s) { s.FailureCount = 1; }},
        {"the 21st failure brings the panel forward", [](auto& s) { s.FailureCount = 20; },
         end(VisitEnd::Failed), false, false, false, false, Failure::ShowPanel,
         [](auto& s) { s.FailureCount = 21; }},
        {"not in the examination mode", [](auto& s) { s.FailureCount = 20; }, end(VisitEnd::Failed),
         false, true, false, false, Failure::Counted, [](auto& s) { s.FailureCount = 21; }},
        {"the 81st raises No Response and starts again", [](auto& s) { s.FailureCount = 80; },
         end(VisitEnd::Failed), false, false, false, false, Failure::NoResponse,
         [](auto& s) { s.FailureCount = 0; }},
        {"a refused login waits for the operator",
         {},
         refused,
         false,
         false,
         false,
         true,
         Failure::Counted,
         [](auto& s) {
             s.FailureCount = 1;
             s.NoteFailedConnect(device::kLoginRefused, kNowMs);
         }},
        {"a refused connection is tried again later",
         {},
         unreachable,
         false,
         false,
         false,
         true,
         Failure::Counted,
         [](auto& s) {
             s.FailureCount = 1;
             s.NoteFailedConnect(device::kConnectFailed, kNowMs);
         }},
        {"a waiting connect is no failure", [](auto& s) { s.FailureCount = 3; },
         end(VisitEnd::ConnectLater), false, false, false, false, Failure::None,
         [](auto& s) { s.FailureCount = 3; }},
        {"no ping answer, its outage record due",
         {},
         end(VisitEnd::NoPing),
         true,
         false,
         true,
         true,
         Failure::Counted,
         [](auto& s) {
             s.FailureCount = 1;
             s.PingErrorLogged = 1;
             // kNow plus five minutes, the earliest time at which the outage is looked at again.
             s.PingErrorNextTime = QStringLiteral("2026-12-17 10:05:00");
         }},
        {"no ping answer again within five minutes: no second record",
         [](auto& s) {
             s.FailureCount = 1;
             s.PingErrorLogged = 1;
             // Still ahead of kNow, so the rule leaves this time as it is and only the failure
             // count rises.
             s.PingErrorNextTime = QStringLiteral("2026-12-17 10:05:00");
         },
         end(VisitEnd::NoPing), true, false, false, false, Failure::Counted,
         [](auto& s) { s.FailureCount = 2; }},
        {"no ping answer after five minutes, still out: no second record",
         [](auto& s) {
             s.PingErrorLogged = 1;
             // Already past, so the time moves on to 10:05:00. No record is due all the same,
             // because PingErrorLogged is still 1 from the outage that goes on.
             s.PingErrorNextTime = QStringLiteral("2026-12-17 09:55:00");
         },
         end(VisitEnd::NoPing), true, false, false, true, Failure::Counted,
         [](auto& s) {
             s.FailureCount = 1;
             s.PingErrorNextTime = QStringLiteral("2026-12-17 10:05:00");
         }},
        {"without [PINGSAVE] no outage record",
         {},
         end(VisitEnd::NoPing),
         false,
         false,
         false,
         true,
         Failure::Counted,
         [](auto& s) { s.FailureCount = 1; }},
        {"an answer ends the outage", [](auto& s) { s.PingErrorLogged = 1; },
         end(VisitEnd::NothingNew), true, false, false, false, Failure::None,
         [](auto& s) { s.PingErrorLogged = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site::ControllerRunState state = Fresh();
        // Calling an empty std::function throws, hence the test before each of the two calls.
        if (c.before) c.before(state);
        // Must be copied after the preparation and before the rule runs, because ApplyToRunState()
        // changes state in place.
        site::ControllerRunState want = state;
        if (c.after) c.after(want);
        const RunStateChange change =
            engine::ApplyToRunState(state, c.outcome, kNow, c.ping_fail_save, c.exam, kNowMs);
        EXPECT_EQ(change.record_outage, c.record_outage);
        EXPECT_EQ(change.first_failure, c.first_failure);
        EXPECT_EQ(change.failure, c.failure);
        EXPECT_EQ(state.FailureCount, want.FailureCount);
        EXPECT_EQ(state.PingErrorLogged, want.PingErrorLogged);
        EXPECT_EQ(state.PingErrorNextTime, want.PingErrorNextTime);
        EXPECT_EQ(state.ConnectionState, want.ConnectionState);
        EXPECT_EQ(state.ConnectAgainAt, want.ConnectAgainAt);
        EXPECT_EQ(state.TimeSyncCounter, want.TimeSyncCounter);
        EXPECT_EQ(state.AccessLogMarker, want.AccessLogMarker);
        // No case expects this marker to change. The comparison guards against the rule touching
        // it along with the access marker.
        EXPECT_EQ(state.SystemLogMarker, want.SystemLogMarker);
        EXPECT_EQ(state.DoorModeValue, want.DoorModeValue);
        EXPECT_EQ(state.DoorSensorValue, want.DoorSensorValue);
    }
}

// Uses the end time as a tag to recognise the item by. The tens digit is the controller and the
// units digit its turn, so 21 is the second item of controller 2.
engine::VisitItem Outcome(int k, int64_t tag) {
    VisitOutcome o;
    o.k = k;
    o.ended_ms = tag;
    return o;
}

int64_t Tag(const engine::VisitItem& item) {
    // std::get throws if the item holds another alternative, so this is only for items made by
    // Outcome().
    return std::get<VisitOutcome>(item).ended_ms;
}

// Each controller's items come out in the order they went in; a controller that is busy is
// passed over without holding the others back.
TEST(VisitOutbox, EachControllersItemsKeepTheirOrder) {
    int wakes = 0;
    // The callback runs inside the box when it must wake its reader. Here it only counts.
    engine::VisitOutbox box([&] { ++wakes; });
    EXPECT_TRUE(box.Empty());
    box.Put(Outcome(1, 10));
    box.Put(Outcome(2, 20));
    box.Put(Outcome(1, 11));
    box.Put(Outcome(3, 30));
    box.Put(Outcome(2, 21));
    EXPECT_EQ(wakes, 1);  // woken when it turned from empty, not for each item

    std::vector<int64_t> taken;
    // The argument names the busy controllers. Tag 10 is the oldest but belongs to controller 1,
    // so 20 comes out.
    auto item = box.Take({1});
    ASSERT_TRUE(item);
    taken.push_back(Tag(*item));
    // With 1 and 2 both busy, the tags 10, 11 and 21 are passed over and 30 is the first that may
    // go.
    item = box.Take({1, 2});
    ASSERT_TRUE(item);
    taken.push_back(Tag(*item));
    // Three items are still waiting, but their controllers are all busy, so nothing is returned
    // and nothing is lost.
    EXPECT_FALSE(box.Take({1, 2, 3}));
    while ((item = box.Take())) taken.push_back(Tag(*item));
    // With no controller busy, the rest comes out in order of arrival: 10, 11, 21.
    EXPECT_EQ(taken, (std::vector<int64_t>{20, 30, 10, 11, 21}));
    EXPECT_TRUE(box.Empty());

    // The box was drained, so this item turns it from empty again and causes a second wake.
    box.Put(Outcome(4, 40));
    EXPECT_EQ(wakes, 2);
}

}  // namespace
