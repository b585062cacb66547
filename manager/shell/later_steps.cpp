#include "later_steps.h"

#include "program_state.h"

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

std::vector<EventRecord>& RoutedEvents() {
    static std::vector<EventRecord> events;
    return events;
}

// Runs on every sizing, so it is not traced.
void LayoutMainScreen(F_MainScreen&) {}

void PlaceBottomButtons(F_MainScreen&) {
    Ran("PlaceBottomButtons");
}

// Runs every 100 ms, so it is not traced.
void ClockTick(F_MainScreen&) {}

void BuildStatusCells(F_MainScreen&) {
    Ran("BuildStatusCells");
}

void WriteControllerTotal(F_MainScreen&) {
    Ran("WriteControllerTotal");
}

void CreateEventListColumns(F_MainScreen&) {
    Ran("CreateEventListColumns");
}

void ShowStatePanel(F_MainScreen&) {
    Ran("ShowStatePanel");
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

void SystemEvent_MessageLevel(F_MainScreen&) {
    Ran("SystemEvent_MessageLevel");
    EventRecord& event = shell::CurrentEvent();
    event.EventType = QStringLiteral("SYS");
    RoutedEvents().push_back(event);
}

void setTreeView(F_MainScreen&) {
    Ran("setTreeView");
}

// Runs every 100 ms, so it is not traced.
void PollingTick(F_MainScreen&) {}

void ShowSetConfig() {
    Ran("ShowSetConfig");
}

}  // namespace LaterSteps
