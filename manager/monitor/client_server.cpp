#include "monitor/client_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

#include "config/error_log.h"
#include "config/mod_languagetable.h"
#include "config/program_folder.h"

namespace monitor {

namespace {

void Log(const QString& text, const char* procedure) {
    mdl_function::fnc_ErrorLog({0, text, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_PanelServer - ") + QLatin1String(procedure));
}

QString PeerText(const QTcpSocket& s) {
    return s.peerAddress().toString() + u':' + QString::number(s.peerPort());
}

}  // namespace

ClientServer::ClientServer(ClientServerOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      filter_([this] {
          QStringList bad;
          PeerFilter f(options_.allow, &bad);
          if (!bad.isEmpty())
              Log(QStringLiteral("ClientAllow entries ignored: ") + bad.join(QStringLiteral(", ")),
                  "ClientAllow");
          return f;
      }()),
      refusals_(options_.refusal_log_ms) {
    clock_.start();
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(30);
    connect(server_, &QTcpServer::newConnection, this, &ClientServer::AcceptPending);
    retry_.setSingleShot(true);
    retry_.setInterval(options_.retry_ms);
    connect(&retry_, &QTimer::timeout, this, &ClientServer::Listen);
    for (int i = 1; i <= kClientSlots; ++i) {
        Slot& s = slots_[static_cast<size_t>(i)];
        s.quiet.setSingleShot(true);
        connect(&s.quiet, &QTimer::timeout, this, [this, i] {
            RequestGatherer& g = slots_[static_cast<size_t>(i)].gatherer;
            g.Expire(g.Deadline());
        });
        s.stall.setSingleShot(true);
        s.stall.setInterval(options_.stall_ms);
        connect(&s.stall, &QTimer::timeout, this, [this, i] {
            Slot& t = slots_[static_cast<size_t>(i)];
            if (t.socket && (!t.queue.empty() || t.socket->bytesToWrite() > 0))
                CloseSlot(i, QStringLiteral("nothing read for %1 s while a reply waits")
                                 .arg(options_.stall_ms / 1000));
        });
    }
    // Listening starts from the event loop, so the window that owns the server sees the first
    // state through its connection.
    QTimer::singleShot(0, this, &ClientServer::Listen);
}

ClientServer::~ClientServer() {
    for (int i = 1; i <= kClientSlots; ++i) {
        Slot& s = slots_[static_cast<size_t>(i)];
        if (s.socket) {
            s.socket->disconnect(this);
            s.socket->abort();
        }
    }
}

bool ClientServer::Listening() const {
    return server_->isListening();
}

uint16_t ClientServer::Port() const {
    return server_->isListening() ? server_->serverPort() : options_.port;
}

bool ClientServer::SlotUsed(int slot) const {
    return slot >= 1 && slot <= kClientSlots && slots_[static_cast<size_t>(slot)].socket;
}

int ClientServer::UsedSlots() const {
    int n = 0;
    for (int i = 1; i <= kClientSlots; ++i) n += SlotUsed(i) ? 1 : 0;
    return n;
}

void ClientServer::Listen() {
    if (server_->isListening()) return;
    QHostAddress address(QHostAddress::Any);
    const QString bind = options_.bind.trimmed();
    if (!bind.isEmpty() && bind.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0 &&
        !address.setAddress(bind)) {
        const QString text = QStringLiteral("ClientBind is no address: ") + bind;
        Log(text, "Listen");
        emit ListenerChanged(text);
        return;
    }
    if (server_->listen(address, options_.port)) {
        emit ListenerChanged(QStringLiteral("Port = ") + QString::number(server_->serverPort()));
        return;
    }
    const QString text = QStringLiteral("Port = ") + QString::number(options_.port) +
                         QStringLiteral(" : ") + server_->errorString();
    Log(text, "Listen");
    emit ListenerChanged(text);
    retry_.start();
}

void ClientServer::AcceptPending() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (!filter_.Allows(socket->peerAddress()))
            Refuse(socket, QStringLiteral("peer not allowed by ClientAllow"));
        else
            Adopt(socket);
    }
}

void ClientServer::Refuse(QTcpSocket* socket, const QString& why) {
    // A peer that knocks again and again costs the log one line a minute.
    int held_back = 0;
    if (refusals_.Allow(PeerFilter::Plain(socket->peerAddress()).toString(), Now(), &held_back))
        Log(PeerText(*socket) + QStringLiteral(" refused: ") + why +
                LogThrottle::HeldBackNote(held_back),
            "sckServer_ConnectionRequest");
    socket->abort();
    socket->deleteLater();
}

void ClientServer::Adopt(QTcpSocket* socket) {
    int slot = 0;
    for (int i = 1; i <= kClientSlots && !slot; ++i)
        if (!slots_[static_cast<size_t>(i)].socket) slot = i;
    if (!slot) {
        Refuse(socket, QStringLiteral("all ten slots are used"));
        return;
    }
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.socket = socket;
    s.pumping = false;
    s.peer = PeerText(*socket);
    socket->setParent(this);
    // A PC that vanished without a word is found out by the keepalive, not kept for ever.
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket->socketDescriptor());
    const int idle = options_.keepalive_idle_s;
    if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    connect(socket, &QTcpSocket::readyRead, this, [this, slot] { DataArrived(slot); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, slot] {
        // The client takes what is sent: it is not stalled.
        slots_[static_cast<size_t>(slot)].stall.start();
        Pump(slot);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, slot] { CloseSlot(slot); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, slot, socket] {
        // The slot may have been freed and taken by another client since.
        if (slots_[static_cast<size_t>(slot)].socket == socket) CloseSlot(slot);
    });
    emit SlotChanged(slot, true);
}

void ClientServer::DataArrived(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (!s.socket) return;
    const QByteArray bytes = s.socket->readAll();
    s.gatherer.Expire(Now());
    const QByteArray request = s.gatherer.Arrive(bytes, Now());
    if (s.gatherer.Pending())
        s.quiet.start(kRequestQuietMs);
    else
        s.quiet.stop();
    if (!request.isEmpty()) Serve(slot, request);
}

void ClientServer::Serve(int slot, const QByteArray& request) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    const RequestedFile requested =
        FileOfRequest(request, ProgramFolder::Get(), Mod_LanguageTable::LanguageFileName());
    if (requested.kind == ClientFile::None) return;
    // One file reply per slot at a time, and a bounded number of database copies at once: a
    // client that asks faster than it reads holds one reply and one waiting request, no more.
    const bool copy = requested.kind == ClientFile::Database;
    if (s.file_queued || (copy && copies_ >= options_.max_copies)) {
        if (s.deferred.isEmpty()) s.deferred = request;
        return;
    }
    QString error;
    std::unique_ptr<FileSnapshot> file = FileSnapshot::Take(requested, &error);
    const QString path = QDir::toNativeSeparators(requested.path);
    if (!error.isEmpty()) {
        // A client asking again and again for a file that cannot be copied must not flood the
        // log either.
        int held_back = 0;
        if (refusals_.Allow(s.peer.section(u':', 0, -2) + QStringLiteral(" serve"), Now(),
                            &held_back))
            Log(s.peer + QStringLiteral(" ") + path + QStringLiteral(" : ") + error +
                    LogThrottle::HeldBackNote(held_back),
                "Serve");
        return;
    }
    if (!file) {
        emit SlotMessage(slot, QStringLiteral("File not Present : ") + path);
        Queue(slot, {NotPresentReply(), nullptr, {}});
        return;
    }
    emit SlotMessage(slot, QStringLiteral("File Download : ") + path);
    s.file_queued = true;
    if (copy) ++copies_;
    Queue(slot, {{}, std::move(file), request + ReplyEndMark(), true, copy});
}

void ClientServer::FileReplyDone(const Outgoing& out) {
    if (!out.file_reply) return;
    if (out.copy) --copies_;
    // Served from the event loop: this runs inside a send.
    if (deferred_due_) return;
    deferred_due_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            deferred_due_ = false;
            ServeDeferred();
        },
        Qt::QueuedConnection);
}

void ClientServer::ServeDeferred() {
    for (int i = 1; i <= kClientSlots; ++i) {
        Slot& s = slots_[static_cast<size_t>(i)];
        if (s.socket && !s.deferred.isEmpty() && !s.file_queued)
            Serve(i, std::exchange(s.deferred, {}));
    }
}

void ClientServer::SendActiveEvent(const EventRecord& event) {
    const QByteArray line = EventLine(event);
    for (int i = 1; i <= kClientSlots; ++i)
        if (slots_[static_cast<size_t>(i)].socket) Queue(i, {line, nullptr, {}});
}

void ClientServer::Queue(int slot, Outgoing out) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.waiting += out.bytes.size() + out.tail.size();
    s.queue.push_back(std::move(out));
    if (!s.stall.isActive()) s.stall.start();
    if (!Pump(slot)) return;
    // What the socket holds counts too, but not the file being sent: a slow reader of a
    // large file is no fault, a client that lets lines pile up behind it is.
    const qint64 held = s.streaming ? 0 : s.socket->bytesToWrite();
    if (s.waiting + held > options_.max_waiting)
        CloseSlot(slot, QStringLiteral("more than ") + QString::number(options_.max_waiting) +
                            QStringLiteral(" bytes waiting"));
}

bool ClientServer::Pump(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (!s.socket) return false;
    // A flush below reports its progress through bytesWritten, which calls here again; the
    // loop below already goes on from there.
    if (s.pumping) return true;
    s.pumping = true;
    // Bytes handed over in one call, so that a fast reader of a large file does not hold the
    // rest of the program up; the next part follows from the event loop.
    qint64 budget = 16 * options_.chunk;
    auto write = [&](const QByteArray& bytes) {
        if (bytes.isEmpty()) return true;
        budget -= bytes.size();
        if (s.socket->write(bytes) == bytes.size()) return true;
        CloseSlot(slot, QStringLiteral("send failed: ") + s.socket->errorString());
        return false;
    };
    bool alive = true;
    while (alive) {
        while (alive && !s.queue.empty() && s.socket->bytesToWrite() < options_.chunk &&
               budget > 0) {
            Outgoing& out = s.queue.front();
            if (!out.bytes.isEmpty()) {
                s.waiting -= out.bytes.size();
                alive = write(std::exchange(out.bytes, {}));
            } else if (out.file && out.file->Remaining() > 0) {
                s.streaming = true;
                const QByteArray chunk = out.file->Next(options_.chunk);
                if (out.file->Failed()) {
                    // The client cannot tell a cut reply from a slow one; it must not wait.
                    CloseSlot(slot, QStringLiteral("file read failed"));
                    alive = false;
                } else {
                    alive = write(chunk);
                }
            } else {
                s.streaming = false;
                s.waiting -= out.tail.size();
                const QByteArray tail = std::move(out.tail);
                if (out.file_reply) s.file_queued = false;
                FileReplyDone(out);
                s.queue.pop_front();
                alive = write(tail);
            }
        }
        if (!alive || !s.socket) break;
        const qint64 held = s.socket->bytesToWrite();
        if (held == 0) break;
        // Into the kernel now: lines pushed in a burst must not pile up here.
        s.socket->flush();
        if (!s.socket || s.socket->bytesToWrite() == held) break;  // full: Qt resumes later
        if (budget <= 0) {
            if (s.socket->bytesToWrite() == 0 && !s.queue.empty())
                QMetaObject::invokeMethod(
                    this, [this, slot] { Pump(slot); }, Qt::QueuedConnection);
            break;
        }
    }
    s.pumping = false;
    if (alive && s.socket && s.queue.empty() && s.socket->bytesToWrite() == 0) s.stall.stop();
    return alive && s.socket != nullptr;
}

void ClientServer::CloseSlot(int slot, const QString& why) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (!s.socket) return;
    if (!why.isEmpty()) Log(s.peer + QStringLiteral(" closed: ") + why, "sckServer_Close");
    QTcpSocket* socket = std::exchange(s.socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    for (const Outgoing& out : s.queue) FileReplyDone(out);
    s.queue.clear();
    s.file_queued = false;
    s.deferred.clear();
    s.stall.stop();
    s.waiting = 0;
    s.streaming = false;
    s.quiet.stop();
    s.gatherer = {};
    emit SlotChanged(slot, false);
}

}  // namespace monitor
