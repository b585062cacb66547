// F_PanelServer: the window of the client monitoring server, loaded hidden when ClientEnable
// is set; it shows the state and last file message of each of the ten client slots.
#pragma once

#include <QDialog>
#include <array>

#include "config/event_record.h"
#include "monitor/client_server.h"

class QCloseEvent;
class QLabel;
class QLineEdit;

class F_PanelServer : public QDialog {
    Q_OBJECT

  public:
    // The server's settings from Setup.INI: port 5006, ClientBind and ClientAllow.
    static monitor::ClientServerOptions OptionsFromSetup();

    explicit F_PanelServer(QWidget* parent = nullptr,
                           monitor::ClientServerOptions options = OptionsFromSetup());

    // The current event to every connected client.
    void SendActiveEvent(const EventRecord& event);
    monitor::ClientServer& Server() { return *server_; }

    std::array<QLineEdit*, monitor::kClientSlots + 1> txtIp{};
    std::array<QLineEdit*, monitor::kClientSlots + 1> txtMSG{};
    QLabel* LabelPort = nullptr;
    QLabel* LabelInfo = nullptr;

  protected:
    // Closing only hides: the listener and the clients stay.
    void closeEvent(QCloseEvent* event) override;

  private:
    void Form_Load();

    monitor::ClientServer* server_ = nullptr;
};
