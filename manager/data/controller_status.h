// Per-controller state kept beside the controller table, every array indexed 1 to 400 alike.
#pragma once

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>

#include "data/device_control.h"
#include "data/site_tables.h"

namespace site {

template <typename T>
using PerController = std::array<T, kMaxControllers + 1>;

struct ControllerStatus {
    // 0 connected; 1 to be connected by the pass (no ping answer, or the connect failed); 2 the
    // terminal refused the machine number or password, left for the operator
    PerController<int16_t> ConnectionState{};
    // Steady-clock milliseconds before which a connect that failed is not tried again
    PerController<int64_t> ConnectAgainAt{};
    PerController<int16_t> FailureCount{};
    PerController<int32_t> DoorModeValue{};    // -1 not read yet
    PerController<int32_t> DoorSensorValue{};  // -1 not read yet; 0 closed, else open
    PerController<int32_t> TimeSyncCounter{};
    PerController<int16_t> PingErrorLogged{};
    PerController<QString> PingErrorNextTime{};
    PerController<QString> AccessLogMarker{};
    PerController<QString> SystemLogMarker{};
};

ControllerStatus& Status();

// A failed connect tries again at most this often: a terminal still booting is found within
// seconds, a misconfigured one costs nothing noticeable.
constexpr int64_t kConnectAgainMs = 10000;

inline int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Controller k's connect failed with this code: a refused login waits for the operator (2),
// anything else is connected again by the pass after a while (1).
inline void NoteFailedConnect(int k, int32_t code) {
    Status().ConnectionState[k] = code == device::kLoginRefused ? 2 : 1;
    Status().ConnectAgainAt[k] = SteadyNowMs() + kConnectAgainMs;
}

}  // namespace site
