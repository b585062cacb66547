// A requested file as it stands at the moment of the request, so that a reply never mixes two
// states of a file the program goes on writing: settings and language files read from the
// copy they were when opened (their writer replaces them by rename), a day file up to its last
// complete line, the database copied through SQLite's backup into a temporary file of its own.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <memory>

#include "monitor/client_protocol.h"

namespace monitor {

class FileSnapshot {
  public:
    // Null when the file is missing, empty or cannot be read; the reason goes to `error`
    // when it is more than a missing file.
    static std::unique_ptr<FileSnapshot> Take(const RequestedFile& file, QString* error = nullptr);

    qint64 Size() const { return size_; }
    qint64 Remaining() const { return size_ - done_; }
    // The next bytes, at most max; empty at the end or on a read error (Failed()).
    QByteArray Next(qint64 max);
    bool Failed() const { return failed_; }

  private:
    FileSnapshot() = default;

    std::unique_ptr<QTemporaryFile> copy_;  // the database copy, removed with the snapshot
    QFile file_;
    qint64 size_ = 0;
    qint64 done_ = 0;
    bool failed_ = false;
};

// The size up to and including the last line end of the open file's first `size` bytes; all
// of them when they hold no line end.
qint64 CompleteLinesSize(QFile& file, qint64 size);

// Copies an SQLite database into `target` (an empty file) through the backup interface,
// waiting a bounded time for a writer. False with the reason in `error`.
bool BackupSqlite(const QString& source, const QString& target, QString* error);

}  // namespace monitor
