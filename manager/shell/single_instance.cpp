/*
 * Wraps a lock file whose name is derived from the program folder, so copies started from
 * different folders do not block each other.
 */
#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace shell {

SingleInstance::SingleInstance(const QString& program_folder)
    : lock_(std::make_unique<QLockFile>(LockPath(program_folder))) {
    // Must be set before the first attempt to lock.
    lock_->setStaleLockTime(0);  // a running copy's lock never ages out
}

bool SingleInstance::TryAcquire() {
    // QLockFile must not be locked twice without an unlock, hence the isLocked() test; a time-out
    // of 0 makes the attempt return at once.
    return lock_->isLocked() || lock_->tryLock(0);
}

void SingleInstance::Release() {
    lock_->unlock();
}

QString SingleInstance::LockPath(const QString& program_folder) {
    const QFileInfo info(program_folder);
    // The canonical path is empty for a folder that does not exist. Otherwise it resolves links,
    // so two routes to one folder give one lock name.
    const QString canonical =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("Portora_DUZE-") + QString::fromLatin1(digest) +
                  QStringLiteral(".lock"));
}

}  // namespace shell
