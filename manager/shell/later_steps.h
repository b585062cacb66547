// The steps of the start-up and of the main window that belong to windows and modules not
// built yet. Each is a named stand-in that does nothing of its own beyond recording its name
// (so the order of the start-up can be checked); the issue that builds the window or module
// replaces the body. Everything the program does without them lives elsewhere.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "config/event_record.h"

class F_MainScreen;

namespace LaterSteps {

// The names of the stand-ins that ran, in order.
QStringList& Trace();
// The events handed to the Message level.
std::vector<EventRecord>& RoutedEvents();

// Main window: layout on every sizing, bottom-strip buttons by INTER position 1, the clock,
// the 400 status cells with START and STOP, the controller total, the event lists' columns.
void LayoutMainScreen(F_MainScreen& window);
void PlaceBottomButtons(F_MainScreen& window);
void ClockTick(F_MainScreen& window);
void BuildStatusCells(F_MainScreen& window);
void WriteControllerTotal(F_MainScreen& window);
void CreateEventListColumns(F_MainScreen& window);

// The state panel, shown modally: creates and connects a device control per controller.
void ShowStatePanel(F_MainScreen& window);
// The alarm panel and the client monitoring server, loaded hidden.
void LoadAlarmPanel(F_MainScreen& window);
void LoadPanelServer(F_MainScreen& window);
// Site integration: conn.ini, and the door-open request database and server.
void fnc_ReadConnIni();
void StartKiosk(F_MainScreen& window);

// The operator login, shown modally, and the login label.
void ShowLogin(F_MainScreen& window);
void WriteLoginLabel(F_MainScreen& window);
// The Message level routine: sets EventType and lists and stores the current event.
void SystemEvent_MessageLevel(F_MainScreen& window);
// The menu tree.
void setTreeView(F_MainScreen& window);
// One tick of the polling timer.
void PollingTick(F_MainScreen& window);

// The settings window after a failed SQL Server connection, shown modally.
void ShowSetConfig();

}  // namespace LaterSteps
