// A QFile opened by name only when it is a regular file, without blocking on a FIFO or a
// device that stands in its place: the programs' and the tools' one opener over Qt.
#pragma once

#include <sys/types.h>

#include <QFile>
#include <QString>
#include <optional>

namespace platform {

// Opens file.fileName() with the rules of QFile::open; a file it creates gets `permissions`
// (less the umask). False, with the reason in error, when the file cannot be opened or is not a
// regular file. Qt forgets the name of a file it is handed open: fileName() is empty
// afterwards, so a caller that needs it keeps the path.
bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* error = nullptr,
                     mode_t permissions = 0666);
// The whole of a regular file; nothing when it cannot be opened or read.
std::optional<QByteArray> ReadRegularFile(const QString& path);

}  // namespace platform
