/*
 * Most functions here append their name, and argument if there is one, to one shared list that
 * lasts as long as the process. The three that return a reference record nothing and hand out the
 * static itself, so what a caller writes through it is seen by every later call.
 */
#include "engine/later_panels.h"

namespace LaterPanels {

namespace {
// An empty argument leaves no trailing blank: card 3 gives "ShowGrantedCard 3", an alarm insert
// just "AlarmInsert".
void Ran(const char* name, const QString& argument = {}) {
    Trace() << (argument.isEmpty() ? QLatin1String(name) : QLatin1String(name) + u' ' + argument);
}
}  // namespace

QStringList& Trace() {
    static QStringList trace;
    return trace;
}

void ShowGrantedCard(int k, int16_t& open) {
    Ran("ShowGrantedCard", QString::number(k));
    // Nothing here sets the caller's flag back to 0.
    open = 1;
}

void UpdateGrantedCard(int k) {
    Ran("UpdateGrantedCard", QString::number(k));
}

void ShowAlarmPanel() {
    Ran("ShowAlarmPanel");
}

void AlarmInsert() {
    Ran("AlarmInsert");
}

void SendActiveEvent() {
    Ran("SendActiveEvent");
}

int16_t& MapPanelOpen() {
    static int16_t open = 0;
    return open;
}

void RedrawAllByEvent(int controller) {
    Ran("RedrawAllByEvent", QString::number(controller));
}

void RedrawAllByDoor(int controller) {
    Ran("RedrawAllByDoor", QString::number(controller));
}

QString& KioskRequestName() {
    static QString name;
    return name;
}

QString MobileCardName(const QString& user_id) {
    Ran("MobileCardName", user_id);
    return {};
}

void fnc_quenbydoor_event() {
    Ran("fnc_quenbydoor_event");
}

void fnc_restartall() {
    Ran("fnc_restartall");
}

void fnc_tb_door_view() {
    Ran("fnc_tb_door_view");
}

void fnc_quenbydoor() {
    Ran("fnc_quenbydoor");
}

void fnc_hospital_01() {
    Ran("fnc_hospital_01");
}

void fnc_DeleteRetiredUsers() {
    Ran("fnc_DeleteRetiredUsers");
}

}  // namespace LaterPanels
