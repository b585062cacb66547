// One polling visit on its worker's thread. It reads only its plan, its terminal and the
// journal, and hands what it read to the outbox as it goes, its outcome last: nothing here can
// reach the program's settings, tables or run state.
#pragma once

#include <chrono>
#include <functional>

#include "data/controller_hold.h"
#include "data/device_control.h"
#include "engine/visit_outbox.h"
#include "engine/visit_plan.h"

namespace engine {

using VisitClock = std::chrono::steady_clock;

// Each visit first waits this long (the terminal's pace), before its ping: from the moment the
// pass hands it over, so that its worker's waking is part of the wait.
constexpr int kVisitWaitMs = 30;

// The visit of plan's controller, handed over at began, on its worker. wait, when set, takes
// the visit's waits in place of a sleep.
void RunVisit(const VisitPlan& plan, VisitClock::time_point began, VisitOutbox& outbox,
              const std::function<void(int ms)>& wait);

// Tells the terminal that the records it handed over are stored.
void SendFinishEventTransaction(const device::ControllerHandle& c, device::TRV9QPC& e);

}  // namespace engine
