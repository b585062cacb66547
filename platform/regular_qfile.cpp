/*
 * Opens and reads files through QFile while refusing whatever is not a regular file: Qt's open
 * mode is turned into open(2) flags, the POSIX overload opens and checks the descriptor, and the
 * QFile then takes it over.
 */
#include "platform/regular_qfile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/regular_file.h"

namespace {

// WriteOnly becomes O_WRONLY | O_CREAT | O_TRUNC, while ReadWrite becomes O_RDWR | O_CREAT and
// keeps the file's contents.
int OpenFlags(QIODevice::OpenMode mode) {
    const bool reads = mode & QIODevice::ReadOnly;
    const bool writes = mode & (QIODevice::WriteOnly | QIODevice::Append);
    // Without a write bit the other bits are ignored, so a read never creates or empties a file.
    if (!writes) return O_RDONLY;
    int flags = reads ? O_RDWR : O_WRONLY;
    if (!(mode & QIODevice::ExistingOnly)) flags |= O_CREAT;
    if (mode & QIODevice::NewOnly) flags |= O_EXCL;
    if (mode & QIODevice::Append) flags |= O_APPEND;
    // As QFile: a plain write-only open empties the file.
    if ((mode & QIODevice::Truncate) ||
        (!reads && !(mode & (QIODevice::Append | QIODevice::NewOnly))))
        flags |= O_TRUNC;
    return flags;
}

}  // namespace

namespace platform {

std::optional<QByteArray> ReadRegularFile(const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own; the error state tells a failed read from an
    // empty file.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* error, mode_t permissions) {
    const QByteArray name = QFile::encodeName(file.fileName());
    const int fd = OpenRegularFile(name.constData(), OpenFlags(mode), permissions);
    if (fd < 0) {
        // Copied at once, since later calls may change errno.
        const int e = errno;
        if (error)
            *error = e == EINVAL ? QStringLiteral("not a regular file")
                                 : QString::fromLocal8Bit(std::strerror(e));
        return false;
    }
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
    if (error) *error = file.errorString();
    return false;
}

}  // namespace platform
