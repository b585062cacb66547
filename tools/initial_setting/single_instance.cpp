/*
 * Lets the first copy of the program be found by later ones: a lock file decides who is first, and
 * a local socket carries the request to come to the front. Claim() either notifies the holder and
 * returns false, or starts listening and returns true. Requests are then served from the Qt event
 * loop.
 */
#include "single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace vmset {

namespace {
constexpr int kAskTimeoutMs = 2000;
}

SingleInstance::SingleInstance(const QString& name)
    : name_(name), lock_(QDir(QDir::tempPath()).filePath(name + ".lock")) {
    lock_.setStaleLockTime(0);  // a running copy's lock never ages out
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() {
    // The user id in the name gives each user a separate lock and socket.
    return QStringLiteral("VMSET_CLASS{FBD7ACB4-024E-4BAD-892E-00593C028294}-%1").arg(::getuid());
}

bool SingleInstance::Claim(std::function<void()> raise) {
    // Waits for nothing: a lock that is taken means another copy is running.
    if (!lock_.tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(kAskTimeoutMs)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(kAskTimeoutMs);
            socket.disconnectFromServer();
        }
        return false;
    }
    raise_ = std::move(raise);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Must come after the lock is won, or it could remove the socket of a running copy.
    QLocalServer::removeServer(name_);  // a socket file left by a copy that died
    server_->listen(name_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            // The connection itself is the request; the bytes sent are not read.
            if (raise_) raise_();
        }
    });
    return true;
}

}  // namespace vmset
