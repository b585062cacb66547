// A QFile opened by name only when it is a regular file, without blocking on a FIFO or a
// device that stands in its place.
#pragma once

#include <QFile>
#include <QString>
#include <optional>

// Opens file.fileName() with the rules of QFile::open. False, with the reason in error, when the
// file cannot be opened or is not a regular file. Qt forgets the name of a file it is handed
// open: fileName() is empty afterwards, so a caller that needs it keeps the path.
bool OpenRegularFile(QFile& file, QIODevice::OpenMode mode, QString* error = nullptr);
// The whole of a regular file; nothing when it cannot be opened or read.
std::optional<QByteArray> ReadRegularFile(const QString& path);
