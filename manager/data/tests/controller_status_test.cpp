// The run-state record's named transitions: each changes its own fields and leaves the rest.
#include <gtest/gtest.h>

#include <functional>

#include "data/controller_status.h"
#include "data/device_control.h"

namespace {

using site::ControllerRunState;

// A record whose every field holds something no transition writes.
ControllerRunState Busy() {
    // The values lie outside what the transitions write, for example state 7 where they set 0, 1
    // or 2. A write to the wrong field therefore shows. A field added to the record needs a value
    // here and a line in ExpectSame, or changes to it go unnoticed.
    ControllerRunState s;
    s.ConnectionState = 7;
    s.ConnectAgainAt = 12345;
    s.FailureCount = 9;
    s.DoorModeValue = 5;
    s.DoorSensorValue = 6;
    s.TimeSyncCounter = 3;
    s.PingErrorLogged = 1;
    s.PingErrorNextTime = QStringLiteral("2026-01-02 03:04:05");
    s.AccessLogMarker = QStringLiteral("N");
    s.SystemLogMarker = QStringLiteral("N");
    return s;
}

// Compares field by field with EXPECT, so one run names each field that differs.
void ExpectSame(const ControllerRunState& a, const ControllerRunState& b) {
    EXPECT_EQ(a.ConnectionState, b.ConnectionState);
    EXPECT_EQ(a.ConnectAgainAt, b.ConnectAgainAt);
    EXPECT_EQ(a.FailureCount, b.FailureCount);
    EXPECT_EQ(a.DoorModeValue, b.DoorModeValue);
    EXPECT_EQ(a.DoorSensorValue, b.DoorSensorValue);
    EXPECT_EQ(a.TimeSyncCounter, b.TimeSyncCounter);
    EXPECT_EQ(a.PingErrorLogged, b.PingErrorLogged);
    EXPECT_EQ(a.PingErrorNextTime, b.PingErrorNextTime);
    EXPECT_EQ(a.AccessLogMarker, b.AccessLogMarker);
    EXPECT_EQ(a.SystemLogMarker, b.SystemLogMarker);
}

TEST(ControllerRunState, EachTransitionWritesOnlyItsFields) {
    struct Case {
        const char* name;
        std::function<void(ControllerRunState&)> transition;
        std::function<void(ControllerRunState&)> expected;  // applied to Busy() by hand
    };
    // NoteUnreachable sets the state but leaves the reconnect time alone, unlike a failed connect.
    // A failed serial open sets FailureCount to 1 instead of adding to it: the 9 from Busy becomes
    // 1, not 10.
    const Case cases[] = {
        {"unreachable", [](ControllerRunState& s) { s.NoteUnreachable(); },
         [](ControllerRunState& s) { s.ConnectionState = 1; }},
        {"connected", [](ControllerRunState& s) { s.NoteConnected(); },
         [](ControllerRunState& s) { s.ConnectionState = 0; }},
        {"refused login",
         [](ControllerRunState& s) { s.NoteFailedConnect(device::kLoginRefused, 1000); },
         [](ControllerRunState& s) {
             // State 2 keeps a refused login apart from other failures, which give 1. Both plan
             // the next attempt kConnectAgainMs after the time passed in, here 1000.
             s.ConnectionState = 2;
             s.ConnectAgainAt = 1000 + site::kConnectAgainMs;
         }},
        {"other failed connect", [](ControllerRunState& s) { s.NoteFailedConnect(0, 1000); },
         [](ControllerRunState& s) {
             s.ConnectionState = 1;
             s.ConnectAgainAt = 1000 + site::kConnectAgainMs;
         }},
        {"serial opened", [](ControllerRunState& s) { s.NoteSerialOpen(true); },
         [](ControllerRunState& s) { s.FailureCount = 0; }},
        {"serial failed", [](ControllerRunState& s) { s.NoteSerialOpen(false); },
         [](ControllerRunState& s) { s.FailureCount = 1; }},
        {"door", [](ControllerRunState& s) { s.NoteDoor(2, 0); },
         [](ControllerRunState& s) {
             s.DoorModeValue = 2;
             s.DoorSensorValue = 0;
         }},
        {"door forgotten", [](ControllerRunState& s) { s.ForgetDoor(); },
         [](ControllerRunState& s) {
             // The sensor value 0 is a real reading, as the case above shows, so a forgotten one
             // is marked with -1.
             s.DoorModeValue = -1;
             s.DoorSensorValue = -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRunState got = Busy();
        c.transition(got);
        // Both records start from a fresh Busy(), so fields the transition should leave alone must
        // still be equal.
        ControllerRunState want = Busy();
        c.expected(want);
        ExpectSame(got, want);
    }
}

}  // namespace
