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
    int16_t FailureCount = 0;
    int32_t DoorModeValue = 0;    // -1 not read yet
    int32_t DoorSensorValue = 0;  // -1 not read yet; 0 closed, else open
    int32_t TimeSyncCounter = 0;
    int16_t PingErrorLogged = 0;
    QString PingErrorNextTime;
    QString AccessLogMarker;
    QString SystemLogMarker;

    // The connect failed with this code: a refused login waits for the operator (2), anything
    // else is connected again by the pass after a while (1).
    void NoteFailedConnect(int32_t code, int64_t now_ms = platform::SteadyNowMs()) {
        ConnectionState = code == device::kLoginRefused ? 2 : 1;
        ConnectAgainAt = now_ms + kConnectAgainMs;
    }
};

using ControllerStatus = std::array<ControllerRunState, kMaxControllers + 1>;

// Read and written on the window's thread only; a polling visit is handed a copy.
ControllerStatus& Status();

inline void NoteFailedConnect(int k, int32_t code) {
    Status()[k].NoteFailedConnect(code);
}

}  // namespace site
