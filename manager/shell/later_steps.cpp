/*
 * Each step appends its own name to one shared list and returns, so the list shows which steps
 * were called and in what order. Nothing here empties it: a caller wanting a fresh record clears
 * it through Trace's reference.
 */
#include "shell/later_steps.h"

#include "shell/program_state.h"

namespace LaterSteps {

namespace {
void Ran(const char* name) {
    Trace() << QLatin1String(name);
}
}  // namespace

QStringList& Trace() {
    static QStringList trace;
    return trace;
}

void LoadAlarmPanel(F_MainScreen&) {
    Ran("LoadAlarmPanel");
}

void LoadPanelServer(F_MainScreen&) {
    Ran("LoadPanelServer");
}

void fnc_ReadConnIni() {
    Ran("fnc_ReadConnIni");
}

void StartKiosk(F_MainScreen&) {
    Ran("StartKiosk");
}

void ShowLogin(F_MainScreen&) {
    Ran("ShowLogin");
}

void WriteLoginLabel(F_MainScreen&) {
    Ran("WriteLoginLabel");
}

void setTreeView(F_MainScreen&) {
    Ran("setTreeView");
}

void ShowSetConfig() {
    Ran("ShowSetConfig");
}

}  // namespace LaterSteps
