// form_kiosk: the door-open request server. Made hidden at start-up, it listens for other
// programs on the site asking for a door to be opened or closed, serves one client at a time,
// drives the door through controller position 1, and keeps each request in its list, its own
// database and the event engine.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

#include "config/device_wait.h"
#include "config/log_throttle.h"
#include "config/peer_filter.h"
#include "integration/kiosk_request.h"

class EventEngine;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace Mod_Process {

// The name of the last door-open request, shown as the user name of its access event.
QString& KioskRequestName();

}  // namespace Mod_Process

struct KioskOptions {
    QString database_path;  // "dooropen.mdb" in the program folder
    QString port_text = QString::number(kiosk::kDefaultPort);
    QString bind;  // empty: every address
    QString allow = QStringLiteral("127.0.0.0/8");
    int idle_ms = kiosk::kIdleMs;
    // A refused peer address is logged once in this time, with the count of the others.
    qint64 refusal_log_ms = 60000;
};

class form_kiosk : public DeviceWindow {
    Q_OBJECT

  public:
    // KioskAllow and KioskBind of Setup.INI; the database path is the caller's.
    static KioskOptions OptionsFromSetup(const QString& database_path);

    // Listens at once (Form_Load). The engine decodes each request as an access record and
    // gives the clock.
    form_kiosk(EventEngine& engine, KioskOptions options, QWidget* parent = nullptr);
    ~form_kiosk() override;

    // 0 listens on txt_port when closed, 1 closes, 2 clears List1.
    void cmd_com_Click(int index);
    // 0 searches the database between the two dates, 1 clears List2, 2 hides the window.
    void cmd_proc_Click(int index);

    bool Listening() const;
    bool Connected() const;
    // The port listened on (the system's choice when txt_port is 0).
    uint16_t Port() const;

    QLineEdit* txt_port = nullptr;
    QLineEdit* txt_receive = nullptr;
    QLineEdit* txt_send = nullptr;
    std::array<QPushButton*, 3> cmd_com{};
    QLabel* lbl_msg = nullptr;
    QListWidget* List1 = nullptr;
    QDateEdit* DTPicker_sdate = nullptr;
    QDateEdit* DTPicker_edate = nullptr;
    std::array<QPushButton*, 3> cmd_proc{};
    QListWidget* List2 = nullptr;
    QLabel* lbl_dbcnt = nullptr;

  private:
    void Form_Load();
    void ShowMessage(const QString& text, const QColor& colour);
    void Listen();
    void Winsock1_ConnectionRequest();
    void Winsock1_DataArrival();
    void Winsock1_Close();
    void RequestComplete();
    void EndClient();
    void DropClient();
    // False when the bytes were no whole request (too short, too few fields).
    bool HandleRequest(const QByteArray& bytes);
    void Send(const QString& reply);
    void Reject(const QString& reply, const QString& why);
    void ClientIdle();

    EventEngine& engine_;
    KioskOptions options_;
    PeerFilter filter_;
    QTcpServer* server_ = nullptr;
    QPointer<QTcpSocket> client_;
    QByteArray gathered_;
    QTimer* quiet_ = nullptr;
    QTimer* idle_ = nullptr;
    QElapsedTimer clock_;
    LogThrottle refusals_;
    bool handling_ = false;
    bool client_gone_ = false;
};
