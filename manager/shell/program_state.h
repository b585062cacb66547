// Program-wide values the start-up writes and later windows read.
#pragma once

#include <QString>
#include <cstdint>

#include "config/event_record.h"

namespace shell {

int16_t& FireAlarmLatched();
// The door-open request database, set when INTER position 1 is on.
QString& KioskDatabasePath();
// The event the engine is working on.
EventRecord& CurrentEvent();
// The operator logged in last ("-----" when there is none) and "Master" or "User".
QString& LoginName();
QString& LoginPrivilege();
// The user ID and display name of that operator ("None" before any login); only the start-up
// copies them into an event, so a later login never writes into an event being routed.
QString& LoginUserID();
QString& LoginUserName();

}  // namespace shell
