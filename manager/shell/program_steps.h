// The program's own start-up and opening steps: the operator login and its label, the menu
// tree with the one menu table (every node with the form it opens, so this is the file that
// includes every window), and the general settings window after a failed SQL Server
// connection.
#pragma once

#include <QPointer>
#include <cstdint>

#include "monitor/client_protocol.h"
#include "shell/main_screen_steps.h"

class F_PanelAlarm;
class F_PanelServer;
class form_kiosk;

namespace shell {

class ProgramSteps : public MainScreenSteps {
  public:
    // Cancel ends the program at once: nothing has been read from a terminal yet.
    void ShowLogin(F_MainScreen& window) override;
    void WriteLoginLabel(F_MainScreen& window) override;
    void setTreeView(F_MainScreen& window) override;
    void ShowSetConfig() override;
    void fnc_ReadConnIni() override;
    // The form of each menu key that has one (the menu table); the other leaves' forms do not
    // exist here.
    void OpenMenuForm(F_MainScreen& window, const QString& key) override;
    // The alarm panel, loaded hidden; it lives as long as the main window.
    void LoadAlarmPanel(F_MainScreen& window) override;
    QWidget* AlarmPanel() override;
    F_PanelAlarm* PanelAlarm() const;
    // The main window that loaded the alarm panel: the other monitoring windows go with it.
    QWidget* MainWindow() const;
    // The client monitoring window, loaded hidden; it lives as long as the main window.
    void LoadPanelServer(F_MainScreen& window) override;
    QWidget* ClientMonitor() override;
    F_PanelServer* PanelServer() const;
    // The monitoring server's port; a test takes any free one (0).
    uint16_t panel_server_port = monitor::kClientPort;
    // The door-open request server: its database made when missing, its window made hidden and
    // listening; it lives as long as the main window.
    void StartKiosk(F_MainScreen& window) override;
    QWidget* Kiosk() override;
    // The port text the door-open server starts with; a test takes any free one ("0").
    QString kiosk_port_text = QStringLiteral("5555");

  private:
    QPointer<QWidget> main_window_;
    QPointer<F_PanelAlarm> panel_alarm_;
    QPointer<F_PanelServer> panel_server_;
    QPointer<form_kiosk> kiosk_;
};

// "LogIn : Master (Ann Lee)" for the operator logged in last.
QString LoginLabelText();

}  // namespace shell
