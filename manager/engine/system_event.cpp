#include "engine/system_event.h"

namespace engine {

EventRecord SystemEvent(EngineClock& clock, const SystemEventText& text) {
    return SystemEvent(clock.Now(), text);
}

EventRecord SystemEvent(const QDateTime& now, const SystemEventText& text) {
    EventRecord e;
    const QString none = QStringLiteral("None");
    e.UserIndex = 0;
    e.EventType = QStringLiteral("SYS");
    // The ISO forms are "yyyy-MM-dd" and "HH:mm:ss", without parsing a pattern for every user.
    e.EventDate = now.date().toString(Qt::ISODate);
    e.EventTime = now.time().toString(Qt::ISODate);
    e.EventPlace = text.place;
    e.EventName = text.name;
    e.EventUserID = text.user_id;
    e.EventUserName = text.user_name;
    e.EventUserDept = text.user_dept;
    e.EventDoorMode = e.EventDoorState = e.EventFunKeyName = none;
    e.EventDesc = text.desc;
    return e;
}

}  // namespace engine
