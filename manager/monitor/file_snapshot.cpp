#include "monitor/file_snapshot.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "config/regular_file.h"

namespace monitor {

namespace {

constexpr int kBusyWaitMs = 5000;  // a writer's transaction is short; a stuck one fails the copy
constexpr qint64 kScanBlock = 64 * 1024;

}  // namespace

qint64 CompleteLinesSize(QFile& file, qint64 size) {
    qint64 end = size;
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - kScanBlock);
        if (!file.seek(start)) return 0;
        const QByteArray block = file.read(end - start);
        if (block.size() != end - start) return 0;
        const qsizetype nl = block.lastIndexOf('\n');
        if (nl >= 0) return start + nl + 1;
        end = start;
    }
    // No line end at all: nothing marks a line as unfinished, so the file goes whole.
    return size;
}

bool BackupSqlite(const QString& source, const QString& target, QString* error) {
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    auto fail = [&](sqlite3* db) {
        if (error) *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(from);
        sqlite3_close(to);
        return false;
    };
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return fail(from);
    sqlite3_busy_timeout(from, kBusyWaitMs);
    if (sqlite3_open_v2(target.toUtf8().constData(), &to,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(to);
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return fail(to);
    // One step copies every page under one read transaction, so the copy is one state of the
    // database; a writer holding its lock makes the step wait, then try again, within bounds.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 50; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (error) *error = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(from);
        sqlite3_close(to);
        return false;
    }
    sqlite3_close(from);
    return sqlite3_close(to) == SQLITE_OK || fail(nullptr);
}

std::unique_ptr<FileSnapshot> FileSnapshot::Take(const RequestedFile& requested, QString* error) {
    if (requested.kind == ClientFile::None || !QFileInfo(requested.path).isFile()) return nullptr;
    std::unique_ptr<FileSnapshot> snap(new FileSnapshot);
    QString path = requested.path;
    if (requested.kind == ClientFile::Database) {
        // QTemporaryFile makes the file readable by its owner only.
        snap->copy_ = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                       QStringLiteral("/portora-db-XXXXXX"));
        if (!snap->copy_->open()) {
            if (error) *error = snap->copy_->errorString();
            return nullptr;
        }
        snap->copy_->close();
        if (!BackupSqlite(requested.path, snap->copy_->fileName(), error)) return nullptr;
        path = snap->copy_->fileName();
    }
    snap->file_.setFileName(path);
    if (!OpenRegularFile(snap->file_, QIODevice::ReadOnly, error)) {
        return nullptr;
    }
    snap->size_ = snap->file_.size();
    if (requested.kind == ClientFile::HistoryDay)
        snap->size_ = CompleteLinesSize(snap->file_, snap->size_);
    if (snap->size_ <= 0 || !snap->file_.seek(0)) return nullptr;
    return snap;
}

QByteArray FileSnapshot::Next(qint64 max) {
    const qint64 want = std::min(max, Remaining());
    if (want <= 0 || failed_) return {};
    QByteArray bytes = file_.read(want);
    if (bytes.size() != want) {
        failed_ = true;
        return {};
    }
    done_ += want;
    return bytes;
}

}  // namespace monitor
