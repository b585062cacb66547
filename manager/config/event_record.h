// EventRecord: the event the engine is working on, its twelve texts "None" when cleared.
#pragma once

#include <QString>

struct EventRecord {
    QString EventType;  // "ACC" or "SYS"
    QString EventDate;  // "YYYY-MM-DD"
    QString EventTime;  // "HH:NN:SS"
    QString EventPlace;
    QString EventName;
    QString EventUserID;
    QString EventUserName;
    QString EventUserDept;
    QString EventDoorMode;
    QString EventDoorState;
    QString EventFunKeyName;
    QString EventDesc;
    int UserIndex = 0;
    int ControllerIndex = 0;
};
