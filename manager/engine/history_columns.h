// The event history's twelve columns, in the order a day-file line and the table History hold
// them: the one table that the history's writers, its readers and the site's copy take.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "config/event_record.h"

namespace engine {

// Positions of the fields in a history line and of the columns in a row.
enum HistoryField {
    kHistType,
    kHistDate,
    kHistTime,
    kHistPlace,
    kHistName,
    kHistUserID,
    kHistUserName,
    kHistUserDept,
    kHistDoorMode,
    kHistDoorState,
    kHistFunKeyName,
    kHistDesc,
    kHistFields
};

struct HistoryColumn {
    HistoryField field;
    const char* name;            // the column of the table History
    QString EventRecord::*text;  // the event's text the column holds
};

inline constexpr std::array<HistoryColumn, kHistFields> kHistoryColumns = {{
    {kHistType, "EventType", &EventRecord::EventType},
    {kHistDate, "EventDate", &EventRecord::EventDate},
    {kHistTime, "EventTime", &EventRecord::EventTime},
    {kHistPlace, "EventPlace", &EventRecord::EventPlace},
    {kHistName, "EventName", &EventRecord::EventName},
    {kHistUserID, "EventUserID", &EventRecord::EventUserID},
    {kHistUserName, "EventUserName", &EventRecord::EventUserName},
    {kHistUserDept, "EventUserDept", &EventRecord::EventUserDept},
    {kHistDoorMode, "EventDoorMode", &EventRecord::EventDoorMode},
    {kHistDoorState, "EventDoorState", &EventRecord::EventDoorState},
    {kHistFunKeyName, "EventFunKeyName", &EventRecord::EventFunKeyName},
    {kHistDesc, "EventDesc", &EventRecord::EventDesc},
}};

static_assert([] {
    for (int i = 0; i < kHistFields; ++i)
        if (kHistoryColumns[static_cast<size_t>(i)].field != i) return false;
    return true;
}());

// The event's twelve texts in column order, as they are (not cleaned for a line).
QStringList HistoryTexts(const EventRecord& event);

// "INSERT INTO History (EventType, EventDate, ...) VALUES (?, ?, ...)", the values in column
// order; a site's own History names its date column its own way.
QString HistoryInsert(const char* date_column = kHistoryColumns[kHistDate].name);

}  // namespace engine
