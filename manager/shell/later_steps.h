// The steps of the start-up and of the main window that belong to windows and modules not
// built yet. Each is a named stand-in that does nothing of its own beyond recording its name
// (so the order of the start-up can be checked); the issue that builds the window or module
// replaces the body. Everything the program does without them lives elsewhere.
#pragma once

#include <QString>
#include <QStringList>

class F_MainScreen;

namespace LaterSteps {

// The names of the stand-ins that ran, in order.
QStringList& Trace();

// The alarm panel and the client monitoring server, loaded hidden.
void LoadAlarmPanel(F_MainScreen& window);
void LoadPanelServer(F_MainScreen& window);
// Site integration: conn.ini, and the door-open request database and server.
void fnc_ReadConnIni();
void StartKiosk(F_MainScreen& window);

// The operator login, shown modally, and the login label.
void ShowLogin(F_MainScreen& window);
void WriteLoginLabel(F_MainScreen& window);
// The menu tree.
void setTreeView(F_MainScreen& window);

// The settings window after a failed SQL Server connection, shown modally.
void ShowSetConfig();

}  // namespace LaterSteps
