/*
 * Holds the three program-wide tables as function-local statics, built on first use, and registers
 * a reset hook that replaces each with an empty one.
 */
#include "data/site_tables.h"

#include "config/program_values.h"

namespace site {

ControllerTable& Controllers() {
    static ControllerTable table;
    return table;
}

HolidayTable& Holidays() {
    static HolidayTable table;
    return table;
}

TimezoneTable& Timezones() {
    static TimezoneTable table;
    return table;
}

namespace {
const program_values::OnReset kTablesReset([] {
    Controllers() = {};
    Holidays() = {};
    Timezones() = {};
});
}  // namespace

// Index 0 passes the check, but its empty slot gives 0.
int32_t MachineNumber(int controller) {
    if (controller < 0 || controller > kMaxControllers) return 0;
    bool ok = false;
    const int32_t id = Controllers().ID[controller].trimmed().toInt(&ok);
    return ok ? id : 0;
}

}  // namespace site
