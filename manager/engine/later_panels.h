// The windows and jobs the event engine calls that are not built yet: granted-access cards,
// alarm panel, map panel, client monitoring server, door-open request server, site
// integrations and retired-user removal. Each stand-in only records its name (and argument),
// so tests can check that routing called it; the issue that builds the window or job replaces
// the body.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace LaterPanels {

// The names of the stand-ins that ran, in order, with their argument after a blank.
QStringList& Trace();

// F_Granted1 to F_Granted6: show card k (its load sets its open flag) and its Update.
void ShowGrantedCard(int k, int16_t& open);
void UpdateGrantedCard(int k);

// F_PanelAlarm: made visible, and AlarmInsert of the current event.
void ShowAlarmPanel();
void AlarmInsert();

// F_PanelServer.SendActiveEvent: the current event to every monitoring client.
void SendActiveEvent();

// F_PanelMap: MapPanelOpen (0: the map is never open yet) and its two redraws.
int16_t& MapPanelOpen();
void RedrawAllByEvent(int controller);
void RedrawAllByDoor(int controller);

// The door-open request server's requester name (KioskRequestName).
QString& KioskRequestName();
// The mobile-card look-up in tb_door_view and tb_door_del: the name for a user ID; empty
// when none is found (the integration database is not reachable yet).
QString MobileCardName(const QString& user_id);

// Site history row of an access event (fnc_quenbydoor_event).
void fnc_quenbydoor_event();
// After-pass and daily jobs.
void fnc_restartall();
void fnc_tb_door_view();
void fnc_quenbydoor();
void fnc_hospital_01();
void fnc_DeleteRetiredUsers();

}  // namespace LaterPanels
