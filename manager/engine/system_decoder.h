// System records (operations at a controller's own menu, settings, enrolments, door
// operations, alarms, and the ping outage the polling pass records) into the current event.
#pragma once

#include <QString>
#include <QTime>
#include <cstdint>

#include "config/event_record.h"
#include "engine/log_records.h"

namespace engine {

constexpr int32_t kPingErrorCode = 52;
constexpr int32_t kAlarmCode = 45;

struct SystemDecoding {
    int level = 0;           // 0: no event to route
    bool mapRedraw = false;  // the map panel shows the event's controller
};

// "F2-5" for 15; "NONE" for 40.
QString FunctionKeyText(int32_t value);

// Fills the event (door mode, door state and function key "None") and says where it goes.
// now is the computer's time, which code 40 shows. Throws std::out_of_range for a controller
// outside 0 to 400.
SystemDecoding DecodeSystemRecord(const SystemRecord& record, EventRecord& event, const QTime& now);

}  // namespace engine
