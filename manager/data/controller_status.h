// Each controller's run state: what the polling pass and the state panel keep of it between
// visits, one record per controller, indexed 1 to 400.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "data/device_control.h"
#include "data/site_tables.h"
#include "platform/steady_clock.h"

namespace site {

// A failed connect tries again at most this often: a terminal still booting is found within
// seconds, a misconfigured one costs nothing noticeable.
constexpr int64_t kConnectAgainMs = 10000;

struct ControllerRunState {
    // 0 connected; 1 to be connected by the pass (no ping answer, or the connect failed); 2 the
    // terminal refused the machine number or password, left for the operator
    int16_t ConnectionState = 0;
    // Steady-clock milliseconds before which a connect that failed is not tried again
    int64_t ConnectAgainAt = 0;
    // Failed visits in a row since the last answered read; brings the state panel forward and
    // raises "No Response" as it grows
    int16_t FailureCount = 0;
    // The door mode last read or recorded; -1 not read yet
    int32_t DoorModeValue = 0;
    // The door sensor or lock last read or recorded; -1 not read yet, 0 closed, else open
    int32_t DoorSensorValue = 0;
    // Visits since the terminal's clock was last set; at 0 the next visit sets it
    int32_t TimeSyncCounter = 0;
    // 1 once a no-ping visit wrote the outage's system record (or would have); 0 again after
    // a visit that got past the ping
    int16_t PingErrorLogged = 0;
    // "yyyy-MM-dd HH:mm:ss" before which a no-ping visit leaves that record alone
    QString PingErrorNextTime;
    // "N" once the access records' end of transaction was sent; empty before
    QString AccessLogMarker;
    // "N" once the system records' end of transaction was sent; empty before
    QString SystemLogMarker;

    // The connect failed with this code: a refused login waits for the operator (2), anything
    // else is connected again by the pass after a while (1).
    void NoteFailedConnect(int32_t code, int64_t now_ms = platform::SteadyNowMs()) {
        ConnectionState = code == device::kLoginRefused ? 2 : 1;
        ConnectAgainAt = now_ms + kConnectAgainMs;
    }
    // No ping answer: the pass connects again once the terminal answers.
    void NoteUnreachable() { ConnectionState = 1; }
    void NoteConnected() { ConnectionState = 0; }
    // A serial link opened (true) or failed to (false) when the controllers are checked.
    void NoteSerialOpen(bool opened) { FailureCount = opened ? 0 : 1; }
    // The door's mode and sensor as a record or a read gave them.
    void NoteDoor(int32_t mode, int32_t sensor) {
        DoorModeValue = mode;
        DoorSensorValue = sensor;
    }
    // Nothing is known of the door until the terminal is read again.
    void ForgetDoor() { NoteDoor(-1, -1); }
};

using ControllerStatus = std::array<ControllerRunState, kMaxControllers + 1>;

// Read and written on the window's thread only; a polling visit is handed a copy.
ControllerStatus& Status();

}  // namespace site
