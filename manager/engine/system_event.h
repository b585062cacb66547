// The system event a window or job routes after its own work with a controller (a user sent,
// deleted or read back): a "SYS" event at the clock's time, its door columns "None".
#pragma once

#include <QDateTime>
#include <QString>

#include "config/event_record.h"
#include "engine/engine_clock.h"

namespace engine {

struct SystemEventText {
    QString place{};
    QString name{};
    QString user_id{};
    QString user_name = QStringLiteral("None");
    QString user_dept = QStringLiteral("None");
    QString desc{};
};

EventRecord SystemEvent(EngineClock& clock, const SystemEventText& text);
// At a time the caller already took from the engine clock.
EventRecord SystemEvent(const QDateTime& now, const SystemEventText& text);

}  // namespace engine
