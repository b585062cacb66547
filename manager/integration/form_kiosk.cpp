/*
 * Runs a dialog that serves door requests over TCP, one client at a time, and lists the stored
 * requests by date. Incoming bytes gather in gathered_ until the line falls quiet; RequestComplete
 * then passes them to HandleRequest, which commands the door, replies and records the outcome.
 * Taking a client closes the listening port, and EndClient drops the client and opens the port
 * again. While handling_ is set, the timers and the socket's close put off their work, so that no
 * second request starts and the client is not ended in the middle of one.
 */
#include "integration/form_kiosk.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "config/error_log.h"
#include "config/mod_pingtest.h"
#include "config/program_values.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "engine/event_engine.h"
#include "integration/dooropen_database.h"

namespace Mod_Process {

// The string is made on first use, so it is there for a caller that runs during static
// initialisation as well.
QString& KioskRequestName() {
    static QString name;
    return name;
}

namespace {
const program_values::OnReset kRequestNameReset([] { KioskRequestName().clear(); });
}  // namespace

}  // namespace Mod_Process

namespace {

// Every request goes through the controller at this list position.
constexpr int kDoorController = 1;
constexpr int kPingTries = 3;
// Blue reports success, green a door command that the controller failed, and red whatever stopped
// before that: a port error, a refused terminal, a failed ping or a controller not acquired.
const QColor kBlue(0, 0, 255), kGreen(0, 128, 0), kRed(255, 0, 0);
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

void Log(const QString& position, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("Portora_DUZE")}, position);
}

void LogRequest(const QString& description) {
    Log(QStringLiteral("form_main - Winsock1_DataArrival_err"), description);
}

QString PeerText(const QTcpSocket& socket) {
    return socket.peerAddress().toString() + QStringLiteral("   ") +
           QString::number(socket.peerPort());
}

// The request's moment as the access-event decoder takes it.
engine::AccessRecord GrantedRecord(const kiosk::KioskRequest& r, const QDateTime& now) {
    // The record carries the requested terminal as its controller, although the door command
    // itself goes through kDoorController.
    engine::AccessRecord a;
    a.controller = r.terminal;
    a.user = r.user;
    a.granted = 1;
    a.method = 1;
    a.doorMode = 0;
    a.funKey = 255;
    a.sensor = 1;
    a.year = now.date().year();
    a.month = now.date().month();
    a.day = now.date().day();
    a.hour = now.time().hour();
    a.minute = now.time().minute();
    a.second = now.time().second();
    a.score = kiosk::kDoorOpenScore;
    return a;
}

}  // namespace

// The port text and the time limits are not set here and keep the defaults of KioskOptions.
KioskOptions form_kiosk::OptionsFromSetup(const QString& database_path) {
    KioskOptions o;
    o.database_path = database_path;
    o.bind = Setup().KioskBind;
    o.allow = Setup().KioskAllow;
    return o;
}

// filter_ and refusals_ are built from options_, not from the moved-from parameter, so options_
// must stay declared ahead of both in the class.
form_kiosk::form_kiosk(EventEngine& engine, KioskOptions options, QWidget* parent)
    : DeviceWindow(parent),
      engine_(engine),
      options_(std::move(options)),
      filter_([this] {
          QStringList bad;
          PeerFilter f(options_.allow, &bad);
          if (!bad.isEmpty())
              Log(QStringLiteral("form_kiosk - Form_Load_err"),
                  QStringLiteral("KioskAllow entries ignored: ") + bad.join(QStringLiteral(", ")));
          return f;
      }()),
      refusals_(options_.refusal_log_ms) {
    // The log throttle is given times from this clock, so it has to run before the port opens at
    // the end of the constructor.
    clock_.start();
    setObjectName(QStringLiteral("form_kiosk"));
    setWindowTitle(QStringLiteral("문열기"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* top = new QGridLayout;
    auto* port_label = new QLabel(QStringLiteral("Port No"), this);
    port_label->setObjectName(QStringLiteral("Label1_2"));
    txt_port = new QLineEdit(options_.port_text, this);
    txt_port->setObjectName(QStringLiteral("txt_port"));
    txt_port->setMaximumWidth(80);
    txt_receive = new QLineEdit(this);
    txt_receive->setObjectName(QStringLiteral("txt_receive"));
    txt_send = new QLineEdit(this);
    txt_send->setObjectName(QStringLiteral("txt_send"));
    const char* com_texts[] = {"열기", "닫기", "화면초기화"};
    auto* com_row = new QHBoxLayout;
    com_row->addWidget(port_label);
    com_row->addWidget(txt_port);
    // The index is captured by value and selects the case in cmd_com_Click: 0 opens the port, 1
    // closes it, 2 clears List1.
    for (int i = 0; i < 3; ++i) {
        cmd_com[i] = new QPushButton(QString::fromUtf8(com_texts[i]), this);
        cmd_com[i]->setObjectName(QStringLiteral("cmd_com_%1").arg(i));
        connect(cmd_com[i], &QPushButton::clicked, this, [this, i] { cmd_com_Click(i); });
        com_row->addWidget(cmd_com[i]);
    }
    com_row->addStretch();
    top->addLayout(com_row, 0, 0, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Receive"), this), 1, 0);
    top->addWidget(txt_receive, 1, 1);
    top->addWidget(new QLabel(QStringLiteral("Send"), this), 2, 0);
    top->addWidget(txt_send, 2, 1);
    lbl_msg = new QLabel(this);
    lbl_msg->setObjectName(QStringLiteral("lbl_msg"));
    top->addWidget(lbl_msg, 3, 0, 1, 2);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));

    DTPicker_sdate = new QDateEdit(this);
    DTPicker_edate = new QDateEdit(this);
    DTPicker_sdate->setObjectName(QStringLiteral("DTPicker_sdate"));
    DTPicker_edate->setObjectName(QStringLiteral("DTPicker_edate"));
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("시작일자"), this));
    search_row->addWidget(DTPicker_sdate);
    search_row->addWidget(new QLabel(QStringLiteral("종료일자"), this));
    search_row->addWidget(DTPicker_edate);
    for (QDateEdit* picker : {DTPicker_sdate, DTPicker_edate}) {
        picker->setDisplayFormat(kDateFormat);
        picker->setCalendarPopup(true);
        picker->setMinimumWidth(120);
    }
    const char* proc_texts[] = {"조회", "초기화", "종 료"};
    // These indexes belong to cmd_proc_Click: 0 searches, 1 clears the found rows, 2 hides the
    // window.
    for (int i = 0; i < 3; ++i) {
        cmd_proc[i] = new QPushButton(QString::fromUtf8(proc_texts[i]), this);
        cmd_proc[i]->setObjectName(QStringLiteral("cmd_proc_%1").arg(i));
        connect(cmd_proc[i], &QPushButton::clicked, this, [this, i] { cmd_proc_Click(i); });
        search_row->addWidget(cmd_proc[i]);
    }
    lbl_dbcnt = new QLabel(this);
    lbl_dbcnt->setObjectName(QStringLiteral("lbl_dbcnt"));
    search_row->addWidget(lbl_dbcnt);
    search_row->addStretch();
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(List1);
    layout->addLayout(search_row);
    layout->addWidget(List2);
    setFixedSize(720, 560);

    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &form_kiosk::Winsock1_ConnectionRequest);
    quiet_ = new QTimer(this);
    // Being single-shot, the timer measures a pause: each start() while it runs begins the
    // interval anew.
    quiet_->setSingleShot(true);
    quiet_->setInterval(kiosk::kRequestQuietMs);
    connect(quiet_, &QTimer::timeout, this, &form_kiosk::RequestComplete);
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(options_.idle_ms);
    connect(idle_, &QTimer::timeout, this, &form_kiosk::ClientIdle);

    // Comes last because it opens the port at once, which needs the port field, the message label,
    // the server and the timers.
    Form_Load();
}

// The client goes while the window is still whole, so that closing its socket cannot call
// Winsock1_Close during destruction.
form_kiosk::~form_kiosk() {
    DropClient();
}

// client_ is cleared before the socket is touched, so a nested call finds nothing to do. The
// signals are cut before abort(), which would otherwise report a disconnect to Winsock1_Close.
// deleteLater is needed because this can run inside a signal of that same socket.
void form_kiosk::DropClient() {
    idle_->stop();
    QTcpSocket* socket = std::exchange(client_, nullptr);
    if (!socket) return;
    socket->disconnect(this);  // its close is ours, not the client's
    socket->abort();
    socket->deleteLater();
}

// Today is taken from the engine's clock, the one that also stamps the requests, so the first
// search covers the rows of the current day.
void form_kiosk::Form_Load() {
    const QDate today = engine_.Clock().Now().date();
    DTPicker_sdate->setDate(today);
    DTPicker_edate->setDate(today);
    cmd_com_Click(0);
}

void form_kiosk::ShowMessage(const QString& text, const QColor& colour) {
    lbl_msg->setText(text);
    QPalette p = lbl_msg->palette();
    p.setColor(QPalette::WindowText, colour);
    lbl_msg->setPalette(p);
}

bool form_kiosk::Listening() const {
    return server_->isListening();
}

bool form_kiosk::Connected() const {
    return client_ != nullptr;
}

uint16_t form_kiosk::Port() const {
    // With 0 in the port field the system picks a free port, and this tells which one; it is 0
    // while the server is not listening.
    return server_->serverPort();
}

void form_kiosk::cmd_com_Click(int index) {
    switch (index) {
        case 0:
            // While a client is served the server is closed, so Listening() alone would let the
            // button open the port beside that client.
            if (!Listening() && !Connected()) Listen();
            break;
        case 1:
            // Uses DropClient and not EndClient, since the latter would open the port again.
            DropClient();
            gathered_.clear();
            quiet_->stop();
            if (Listening()) server_->close();
            ShowMessage(QStringLiteral("Port Close"), kBlue);
            break;
        case 2:
            List1->clear();
            break;
        default:
            break;
    }
}

// Tries the checks in turn, so listen() runs only with a usable port and address. The range test
// must precede the cast: 70000 would otherwise wrap to port 4464.
void form_kiosk::Listen() {
    bool number = false;
    const uint port = txt_port->text().trimmed().toUInt(&number);
    // An empty bind setting listens on all interfaces. Other text has to be an IP address; a host
    // name gives a null address, which is reported below.
    const QHostAddress address =
        options_.bind.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(options_.bind);
    QString why;
    if (!number || port > 65535)
        why = QStringLiteral("\"") + txt_port->text() + QStringLiteral("\" is no port number");
    else if (address.isNull())
        why = QStringLiteral("KioskBind \"") + options_.bind + QStringLiteral("\" is no address");
    else if (!server_->listen(address, static_cast<quint16>(port)))
        why = server_->errorString();
    if (!why.isEmpty()) {
        ShowMessage(QStringLiteral("Port Error : ") + why, kRed);
        Log(QStringLiteral("form_kiosk - cmd_com_Click_err"),
            QStringLiteral("port ") + txt_port->text() + QStringLiteral(" not opened: ") + why);
        return;
    }
    ShowMessage(QStringLiteral("Port Open"), kBlue);
}

// Empties the whole queue of waiting connections: the first permitted peer becomes the client, and
// those queued behind it are refused.
void form_kiosk::Winsock1_ConnectionRequest() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        QString why;
        if (!filter_.Allows(socket->peerAddress()))
            why = QStringLiteral("peer not allowed by KioskAllow");
        else if (client_)
            why = QStringLiteral("another client is being served");
        if (!why.isEmpty()) {
            // A peer that knocks again and again costs the log one line a minute.
            int held_back = 0;
            if (refusals_.Allow(socket->peerAddress().toString(), clock_.elapsed(), &held_back))
                Log(QStringLiteral("form_kiosk - Winsock1_ConnectionRequest_err"),
                    PeerText(*socket) + QStringLiteral(" refused: ") + why +
                        LogThrottle::HeldBackNote(held_back));
            // No signal of this socket is connected yet, so dropping it does not disturb the
            // client being served.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        client_ = socket;
        // Clears what the previous client may have left, so its bytes cannot become the start of
        // this one's request.
        client_gone_ = false;
        gathered_.clear();
        idle_->start();
        connect(socket, &QTcpSocket::readyRead, this, &form_kiosk::Winsock1_DataArrival);
        connect(socket, &QTcpSocket::disconnected, this, &form_kiosk::Winsock1_Close);
        txt_receive->setText(PeerText(*socket));
    }
    // One client at a time: nobody else can connect until it leaves.
    if (client_ && Listening()) server_->close();
}

void form_kiosk::Winsock1_DataArrival() {
    if (!client_) return;
    gathered_ += client_->readAll();
    if (gathered_.size() > kiosk::kMaxRequestBytes) {
        LogRequest(QStringLiteral("client ") + PeerText(*client_) +
                   QStringLiteral(" sent more than %1 bytes without a pause; closed")
                       .arg(kiosk::kMaxRequestBytes));
        // The buffer and the timer are cleared before abort(), because abort() leads to
        // Winsock1_Close, which would handle the gathered bytes as a request. client_ may be null
        // afterwards, hence the return straight away.
        gathered_.clear();
        quiet_->stop();
        client_->abort();
        return;
    }
    // Each piece that arrives puts off the end of the request. No end mark is looked for; the
    // pause alone ends it, so a request split over several pieces is still read as one.
    quiet_->start();
}

void form_kiosk::RequestComplete() {
    // A request that came in while one is handled waits for it.
    if (handling_) {
        // The bytes stay in gathered_ and are looked at again after another quiet interval.
        quiet_->start();
        return;
    }
    if (gathered_.isEmpty()) return;
    // Taking the bytes out first leaves the buffer empty for whatever arrives during handling,
    // which then forms the next request.
    const QByteArray request = std::exchange(gathered_, {});
    // Only a whole request counts as the client's doing: a byte now and then does not.
    const bool whole = HandleRequest(request);
    // The flag is set when the client left during handling and Winsock1_Close put off the ending
    // to this point. client_ is tested as well because the close button may have dropped it
    // meanwhile.
    if (client_gone_)
        EndClient();
    else if (client_ && whole)
        idle_->start();
}

void form_kiosk::ClientIdle() {
    if (!client_) return;
    // A request being handled ends in time on its own; the client is looked at again after it.
    if (handling_) {
        idle_->start();
        return;
    }
    // The suffix gives idle closings their own throttle key, apart from the refusals logged for
    // the same address.
    int held_back = 0;
    if (refusals_.Allow(client_->peerAddress().toString() + QStringLiteral(" idle"),
                        clock_.elapsed(), &held_back))
        LogRequest(QStringLiteral("client ") + PeerText(*client_) +
                   QStringLiteral(" completed no request within %1 s; closed")
                       .arg(options_.idle_ms / 1000) +
                   LogThrottle::HeldBackNote(held_back));
    // Bytes that never became a whole request are thrown away by EndClient, so the quiet timer has
    // nothing left to do.
    quiet_->stop();
    EndClient();
}

void form_kiosk::Winsock1_Close() {
    client_gone_ = true;
    if (handling_) return;  // the handler ends the client when it returns
    quiet_->stop();
    // A client may send its request and close at once, before the quiet interval has passed. The
    // request is still carried out, although Send can no longer deliver the reply.
    if (!gathered_.isEmpty()) {
        const QByteArray request = std::exchange(gathered_, {});
        HandleRequest(request);
    }
    EndClient();
}

// Listen reads the port field afresh, so a port number edited while a client was connected takes
// effect here.
void form_kiosk::EndClient() {
    DropClient();
    client_gone_ = false;
    gathered_.clear();
    if (!Listening()) Listen();
}

// The reply is shown in the window even when the client has gone and nothing can be written.
void form_kiosk::Send(const QString& reply) {
    txt_send->setText(reply);
    if (client_ && client_->state() == QAbstractSocket::ConnectedState)
        client_->write(kiosk::EncodeReply(reply));
}

void form_kiosk::Reject(const QString& reply, const QString& why) {
    Send(reply);
    LogRequest(why);
}

// Returns false only for text that is too short or has too few fields. True restarts the idle
// limit in RequestComplete, and that includes requests that were refused or whose door command
// failed.
bool form_kiosk::HandleRequest(const QByteArray& bytes) {
    handling_ = true;
    // Resets handling_ on every way out, early returns and exceptions included; if it stayed set,
    // no later request would be handled.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{handling_};

    const QString text = kiosk::DecodeRequest(bytes).trimmed();
    txt_receive->setText(text);
    // Text this short gets neither a reply nor a log line.
    if (text.size() < kiosk::kMinRequestLength) return false;
    const QStringList fields = text.split(u'|');
    // Empty fields count, as split keeps them: "1||3" has three. Surplus fields do not cause a
    // refusal.
    if (fields.size() < kiosk::kRequestFields) {
        LogRequest(QStringLiteral("request with fewer than six fields: ") +
                   mdl_function::PeerTextForLog(text));
        return false;
    }
    // The clock is read once, so the list line, the database row and the access record all carry
    // the same moment.
    const QDateTime now = engine_.Clock().Now();
    const QString date = now.date().toString(kDateFormat);
    const QString time = now.time().toString(QStringLiteral("HH:mm:ss"));
    const kiosk::KioskRequest r = kiosk::ParseRequest(fields);
    Mod_Process::KioskRequestName() = r.name;
    const QString refusal = kiosk::RefusalReply(r.terminal_field, r.ip);
    // Terminal 0 marks a field that held no valid number. The request ends here, before any ping
    // or controller access.
    if (r.terminal == 0) {
        ShowMessage(refusal, kRed);
        Reject(
            refusal,
            QStringLiteral("terminal \"") + mdl_function::PeerTextForLog(r.terminal_field, 20) +
                QStringLiteral("\" is not a whole number from 1 to %1: ").arg(kiosk::kMaxTerminal) +
                mdl_function::PeerTextForLog(text));
        return true;
    }

    // A failed ping or door command leaves door_ok false, yet the request goes on to be answered,
    // listed and stored. A controller that is not acquired returns early and leaves no row.
    bool door_ok = false;
    QString result;
    // The form of the address is tested first, so text that is no dotted address never reaches the
    // ping. A result of 0 means the ping succeeded.
    if (!kiosk::IsDottedIPv4(r.ip) || Mod_PingTest::fnc_Ping(r.ip, kPingTries) != 0) {
        result = kiosk::kPingErrorText;
        ShowMessage(result, kRed);
    } else {
        // held lives until the end of this block, so it spans the door command and the reading of
        // its error text but not the reply or the database write.
        Mod_TQ7000::HeldController held(kDoorController, Mod_TQ7000::Acquisition::Now);
        if (!held) {
            const QString error = Mod_TQ7000::fnc_GetLastErrorText(kDoorController);
            ShowMessage(error, kRed);
            Send(refusal);
            // A controller that never answers would cost the log a block per request.
            int held_back = 0;
            if (refusals_.Allow(QStringLiteral("controller %1").arg(kDoorController),
                                clock_.elapsed(), &held_back))
                LogRequest(QStringLiteral("controller %1 not acquired (%2): ")
                               .arg(kDoorController)
                               .arg(error) +
                           mdl_function::PeerTextForLog(text) +
                           LogThrottle::HeldBackNote(held_back));
            return true;
        }
        // The controller is the same for every request; the terminal asked for travels as an
        // argument of SetDoorStatus. A null element counts as a failed command.
        device::TRV9QPC* element = device::TRV9QPC1().Element(kDoorController);
        const int32_t command = r.open ? kiosk::kOpenCommand : kiosk::kCloseCommand;
        door_ok = element && element->SetDoorStatus(r.terminal, command, 0) != device::False;
        if (door_ok) {
            result = r.open ? kiosk::kOpenedText : kiosk::kClosedText;
            ShowMessage(result, kBlue);
        } else {
            result = Mod_TQ7000::fnc_GetLastErrorText(kDoorController);
            ShowMessage(result, kGreen);
        }
    }

    // The client is answered before anything is recorded, so a failure in the steps below does not
    // change what it is told.
    Send(kiosk::HandledReply(door_ok, r.card));
    const QString line = kiosk::RequestLine(date, time, r, result);
    List1->addItem(line);
    // The values follow the order of the fields in DoorOpenRow: the terminal goes to
    // dooropen_tidno and the requested address to dooropen_ipno.
    dooropen::DoorOpenRow row{date,   time,   r.terminal, r.ip,  kiosk::kPortColumn,
                              r.card, r.flag, r.name,     result};
    QString why;
    // A row that cannot be stored is only logged; the request still counts as handled and goes on
    // to the event log.
    if (!dooropen::AddRow(options_.database_path, row, &why))
        LogRequest(QStringLiteral("request not kept in the door-open database (") + why +
                   QStringLiteral("): ") + mdl_function::PeerTextForLog(line));
    // An exception caught here does not reach Qt's signal delivery, and the caller can still end
    // the client or restart its idle limit.
    try {
        engine_.logAddForGlog(GrantedRecord(r, now));
    } catch (const std::exception& ex) {
        LogRequest(QString::fromStdString(ex.what()) + QStringLiteral(": ") +
                   mdl_function::PeerTextForLog(line));
    }
    return true;
}

void form_kiosk::cmd_proc_Click(int index) {
    switch (index) {
        case 0: {
            // The old rows and count go first, so a failed search does not leave the previous
            // result on show.
            List2->clear();
            lbl_dbcnt->setText(QStringLiteral("cnt=0"));
            // The dates are passed in the same form in which HandleRequest stores them, as the
            // search compares them as text.
            const auto rows = dooropen::SearchRows(options_.database_path,
                                                   DTPicker_sdate->date().toString(kDateFormat),
                                                   DTPicker_edate->date().toString(kDateFormat));
            if (!rows) {
                lbl_dbcnt->setText(QStringLiteral("cnt=0 (database not readable)"));
                return;
            }
            lbl_dbcnt->setText(QStringLiteral("cnt=") + QString::number(rows->size()));
            const QString gap = QStringLiteral("  ");
            for (const dooropen::DoorOpenRow& r : *rows)
                List2->addItem(r.dooropen_date + u' ' + r.dooropen_time + gap +
                               QString::number(r.dooropen_tidno) + gap + r.dooropen_ipno + gap +
                               r.dooropen_portno + gap + r.dooropen_cardno + gap + r.dooropen_flag +
                               gap + r.dooropen_name + gap + r.dooropen_result);
            break;
        }
        case 1:
            List2->clear();
            break;
        case 2:
            // The window is only hidden, so the server and its timers go on serving requests.
            hide();
            break;
        default:
            break;
    }
}
