// Per-controller state kept beside the controller table, every array indexed 1 to 400 alike.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "data/site_tables.h"

namespace site {

template <typename T>
using PerController = std::array<T, kMaxControllers + 1>;

struct ControllerStatus {
    PerController<int16_t> ConnectionState{};  // 0 connected, 1 no ping answer, 2 refused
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

}  // namespace site
