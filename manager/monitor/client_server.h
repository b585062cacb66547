// The client monitoring server: up to ten PCs on one TCP port fetch the program's files and
// receive every displayed event as a line. No widgets; F_PanelServer shows its state.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "config/event_record.h"
#include "config/log_throttle.h"
#include "config/peer_filter.h"
#include "monitor/client_protocol.h"
#include "monitor/file_snapshot.h"

class QTcpServer;
class QTcpSocket;

namespace monitor {

struct ClientServerOptions {
    uint16_t port = kClientPort;
    QString bind;  // empty: every address
    QString allow = QStringLiteral("127.0.0.0/8");
    int retry_ms = 10000;  // after the port could not be opened
    int keepalive_idle_s = 60;
    qint64 chunk = 64 * 1024;  // file bytes handed to a socket at a time
    // A slot holds one file reply at a time, whatever its size; beyond it, at most this many
    // bytes of other replies and event lines wait, or the slot is closed.
    qint64 max_waiting = 1024 * 1024;
    // A slot that takes nothing for this long while something waits for it is closed.
    int stall_ms = 60000;
    // Database copies held at once for all slots; a request beyond waits for one to be sent.
    int max_copies = 2;
    // A refused peer address is logged once in this time, with the count of the others.
    qint64 refusal_log_ms = 60000;
};

class ClientServer : public QObject {
    Q_OBJECT

  public:
    explicit ClientServer(ClientServerOptions options = {}, QObject* parent = nullptr);
    ~ClientServer() override;

    bool Listening() const;
    // The port listened on (the one asked for, or the one the system chose for 0).
    uint16_t Port() const;
    bool SlotUsed(int slot) const;  // 1 to 10
    int UsedSlots() const;

    // The event line to every used slot. A slot whose send fails, or that lets more than
    // max_waiting bytes wait, is closed; the others still get the line.
    void SendActiveEvent(const EventRecord& event);

  signals:
    void SlotChanged(int slot, bool connected);
    void SlotMessage(int slot, const QString& text);
    // "Port = 5006" while listening, or why it is not.
    void ListenerChanged(const QString& text);

  private:
    struct Outgoing {
        QByteArray bytes;                    // sent first
        std::unique_ptr<FileSnapshot> file;  // then these, chunk by chunk
        QByteArray tail;                     // then this
        bool file_reply = false;             // ends the slot's one file reply when sent
        bool copy = false;                   // the file is a database copy
    };
    struct Slot {
        QTcpSocket* socket = nullptr;
        QString peer;
        RequestGatherer gatherer;
        QTimer quiet;
        QTimer stall;  // runs while something waits and the client takes nothing
        std::deque<Outgoing> queue;
        qint64 waiting = 0;        // bytes queued outside file bodies
        bool file_queued = false;  // the slot's one file reply is queued or being sent
        QByteArray deferred;       // the one file request that waits for it (or for a copy)
        bool streaming = false;
        bool pumping = false;
    };

    void Listen();
    void AcceptPending();
    void Adopt(QTcpSocket* socket);
    void Refuse(QTcpSocket* socket, const QString& why);
    void DataArrived(int slot);
    void Serve(int slot, const QByteArray& request);
    void Queue(int slot, Outgoing out);
    // Serves the requests that waited, once a file reply or a copy is done with.
    void ServeDeferred();
    void FileReplyDone(const Outgoing& out);
    // Moves queued bytes into the socket while it holds little; false when the slot closed.
    bool Pump(int slot);
    void CloseSlot(int slot, const QString& why = {});
    qint64 Now() const { return clock_.elapsed(); }

    ClientServerOptions options_;
    PeerFilter filter_;
    QTcpServer* server_ = nullptr;
    QTimer retry_;
    QElapsedTimer clock_;
    LogThrottle refusals_;
    int copies_ = 0;  // database copies held by all slots
    bool deferred_due_ = false;
    std::array<Slot, kClientSlots + 1> slots_;  // index 0 unused
};

}  // namespace monitor
