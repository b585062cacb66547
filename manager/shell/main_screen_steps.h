// The steps of the start-up and of the main window's opening that belong to other windows and
// modules: the alarm panel and the client monitoring server loaded hidden, the site
// integration's conn.ini and door-open request server, the operator login and its label, the
// menu tree and the forms its leaves open, and the settings window after a failed SQL Server
// connection. This base does nothing; the program plugs its windows in by overriding.
#pragma once

#include <QString>

class F_MainScreen;
class QWidget;

class MainScreenSteps {
  public:
    virtual ~MainScreenSteps() = default;

    virtual void LoadAlarmPanel(F_MainScreen& /*window*/) {}
    virtual void LoadPanelServer(F_MainScreen& /*window*/) {}
    virtual void fnc_ReadConnIni() {}
    virtual void StartKiosk(F_MainScreen& /*window*/) {}
    // Shown modally.
    virtual void ShowLogin(F_MainScreen& /*window*/) {}
    virtual void WriteLoginLabel(F_MainScreen& /*window*/) {}
    virtual void setTreeView(F_MainScreen& /*window*/) {}
    // Shown modally.
    virtual void ShowSetConfig() {}
    // A menu leaf's form of another window's subsystem (the menu's key, "A01"), shown as the
    // menu says (modal or not).
    virtual void OpenMenuForm(F_MainScreen& /*window*/, const QString& /*key*/) {}
    // The alarm panel and the client monitoring window once loaded; null while there is none.
    virtual QWidget* AlarmPanel() { return nullptr; }
    virtual QWidget* ClientMonitor() { return nullptr; }
    // The door-open request server's window once made; null while there is none.
    virtual QWidget* Kiosk() { return nullptr; }
};
