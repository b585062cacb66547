// The records of a terminal's two logs as the link hands them over: an access record (a card,
// finger or ID presented at a door) and a system record (an operation at the terminal, an
// alarm, the ping outage the polling pass records).
#pragma once

#include <cstdint>

namespace engine {

struct AccessRecord {
    int32_t controller = 0;
    int32_t user = 0;
    int32_t granted = 0;  // 1 granted, anything else denied
    int32_t method = 0;   // verify method in bits 0-2, flags in bits 4-7
    int32_t doorMode = 0;
    int32_t funKey = 0;  // 0-39 a key, 40 and above none
    int32_t sensor = 0;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t score = 0;  // 2-100 shown; 9999 marks a door-open request
};

struct SystemRecord {
    int32_t controller = 0;
    int32_t value = 0;  // user number, manager number or the operation's value
    int32_t flag = 0;   // not used
    int32_t code = 0;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

}  // namespace engine
