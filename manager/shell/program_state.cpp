/*
 * Keeps the program-wide values as function statics, each created on first use and handed out by
 * reference, so callers read and write the same object.
 */
#include "shell/program_state.h"

#include "config/program_values.h"

namespace shell {

int16_t& FireAlarmLatched() {
    static int16_t latched = 0;
    return latched;
}

QString& KioskDatabasePath() {
    static QString path;
    return path;
}

EventRecord& CurrentEvent() {
    static EventRecord record;
    return record;
}

QString& LoginName() {
    static QString name = QStringLiteral("-----");
    return name;
}

QString& LoginPrivilege() {
    static QString privilege;
    return privilege;
}

QString& LoginUserID() {
    static QString id = QStringLiteral("None");
    return id;
}

QString& LoginUserName() {
    static QString name = QStringLiteral("None");
    return name;
}

namespace {
// Each value returns to what its accessor starts with; a changed starting value must be changed
// here too.
const program_values::OnReset kStateReset([] {
    FireAlarmLatched() = 0;
    KioskDatabasePath().clear();
    // Assigned in place, so references to the record held elsewhere stay valid.
    CurrentEvent() = EventRecord{};
    LoginName() = QStringLiteral("-----");
    LoginPrivilege().clear();
    LoginUserID() = QStringLiteral("None");
    LoginUserName() = QStringLiteral("None");
});
}  // namespace

}  // namespace shell
