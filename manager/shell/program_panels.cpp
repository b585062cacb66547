/*
 * Passes the engine's display requests on to whichever windows exist at that moment. The alarm and
 * monitoring windows are asked of the steps object on each call, and the map panel is found
 * through one shared pointer that OpenMapPanel sets. A request whose window is absent is dropped,
 * so the engine need not know what is open.
 */
#include "shell/program_panels.h"

#include <QPointer>

#include "monitor/f_panelalarm.h"
#include "monitor/f_panelmap.h"
#include "monitor/f_panelserver.h"
#include "shell/f_mainlogin.h"
#include "shell/f_mainscreen.h"
#include "shell/program_state.h"
#include "shell/program_steps.h"
#include "shell/session.h"

namespace shell {

namespace {

// A QPointer turns null by itself when the panel is destroyed, so a closed and deleted map leaves
// no dangling pointer here.
QPointer<F_PanelMap>& OpenMap() {
    static QPointer<F_PanelMap> panel;
    return panel;
}

}  // namespace

ProgramPanels::ProgramPanels(ProgramSteps& steps) : steps_(steps), cards_(CurrentEvent()) {}

void ProgramPanels::ShowGrantedCard(int k, int16_t& open) {
    // The card reads the event and the open flag of the main screen's engine: it must go when
    // that screen goes.
    QWidget* owner = MainScreen();
    // Without a main screen, the steps object's main window owns the card instead.
    cards_.ShowGrantedCard(k, open, owner ? owner : steps_.MainWindow());
}

void ProgramPanels::UpdateGrantedCard(int k) {
    cards_.UpdateGrantedCard(k);
}

void ProgramPanels::ShowAlarmPanel() {
    if (F_PanelAlarm* panel = steps_.PanelAlarm()) panel->setVisible(true);
}

void ProgramPanels::AlarmInsert() {
    if (F_PanelAlarm* panel = steps_.PanelAlarm()) panel->AlarmInsert();
}

void ProgramPanels::SendActiveEvent() {
    if (F_PanelServer* server = steps_.PanelServer()) server->SendActiveEvent(CurrentEvent());
}

int16_t ProgramPanels::MapPanelOpen() {
    F_PanelMap* panel = MapPanel();
    // Gives 1 while the map is open and 0 otherwise, because MapPanel returns only a panel that
    // reports 1.
    return panel ? panel->MapPanelOpen() : 0;
}

void ProgramPanels::RedrawAllByEvent(int controller) {
    if (F_PanelMap* panel = MapPanel()) panel->RedrawAllByEvent(controller);
}

void ProgramPanels::RedrawAllByDoor(int controller) {
    if (F_PanelMap* panel = MapPanel()) panel->RedrawAllByDoor(controller);
}

void OpenMapPanel(QWidget* parent) {
    QPointer<F_PanelMap>& panel = OpenMap();
    // A panel that still exists but no longer reports itself open is not shown again; a new one
    // takes its place.
    if (!panel || panel->MapPanelOpen() != 1) {
        // The lock's login: a cancel only leaves the lock as it was.
        panel = new F_PanelMap(
            CurrentEvent(),
            [](QWidget* owner) {
                F_MainLogin login(owner);
                return login.exec() == QDialog::Accepted;
            },
            parent);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

F_PanelMap* MapPanel() {
    F_PanelMap* panel = OpenMap();
    return panel && panel->MapPanelOpen() == 1 ? panel : nullptr;
}

}  // namespace shell
