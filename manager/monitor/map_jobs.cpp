#include "monitor/map_jobs.h"

#include <sys/stat.h>

#include <QFile>
#include <QImage>
#include <QPromise>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "config/regular_file.h"
#include "monitor/map_drawing.h"
#include "platform/bounded_child.h"

bool MapFileStamp::Of(int fd, MapFileStamp* stamp) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    auto ns = [](const timespec& t) {
        return static_cast<qint64>(t.tv_sec) * 1000000000 + static_cast<qint64>(t.tv_nsec);
    };
    *stamp = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
              static_cast<qint64>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
    return true;
}

namespace {

constexpr qint64 kReadPiece = 4LL << 20;

QString TooLarge() {
    return QStringLiteral("the file is larger than %1 MB").arg(MapJobs::kMapFileBytes >> 20);
}

}  // namespace

// A job, run on a thread of its own that holds only the job: it reads the file and has it
// drawn, waiting for the child, which dies with that thread. The answer comes back under the
// lock (the promise only tells the window it is there): whatever Qt passes between threads is
// not seen by a race checker, a plain lock is.
struct MapJobs::Job {
    // Set before the thread starts, then only read.
    QString path;
    MapFileStamp chosen;  // the file as it stood when chosen
    QSize size;
    QPromise<void> finished;
    std::mutex lock;
    bool done = false;
    MapFileStamp read;  // the file as read and drawn
    QImage picture;
    QString why;

    // At most one byte past the bound, however far the file grows while it is read.
    static bool ReadBounded(QFile& file, qint64 expected, QByteArray* data) {
        data->clear();
        data->reserve(static_cast<qsizetype>(std::min(expected, kMapFileBytes) + 1));
        while (data->size() <= kMapFileBytes) {
            const qsizetype at = data->size();
            const qint64 want = std::min(kReadPiece, kMapFileBytes + 1 - at);
            data->resize(at + static_cast<qsizetype>(want));
            const qint64 got = file.read(data->data() + at, want);
            data->resize(at + static_cast<qsizetype>(std::max<qint64>(got, 0)));
            if (got < 0) return false;
            if (got == 0) break;
        }
        return true;
    }

    // The file's bytes and the stamp they were read under; a file written meanwhile is read
    // again.
    bool ReadStamped(QByteArray* data, MapFileStamp* stamp, QString* error) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QFile file(path);
            if (!OpenRegularFile(file, QIODevice::ReadOnly, error)) return false;
            MapFileStamp before, after;
            if (!MapFileStamp::Of(file.handle(), &before)) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (before.size > kMapFileBytes) {
                *stamp = before;
                *error = TooLarge();
                return false;
            }
            WaitPastStamp(before.modified_ns);
            if (!ReadBounded(file, before.size, data)) {
                *error = file.errorString();
                return false;
            }
            if (data->size() > kMapFileBytes) {
                data->clear();
                *stamp = before;
                *error = TooLarge();
                return false;
            }
            if (MapFileStamp::Of(file.handle(), &after) && after == before &&
                data->size() == before.size) {
                *stamp = before;
                return true;
            }
        }
        data->clear();
        *error = QStringLiteral("the file kept changing while it was read");
        return false;
    }

    // A write takes its stamp from the file system's clock, up to a tick behind the real one
    // (or in whole seconds, two on some file systems), so a later write within the same tick
    // would leave the stamp as it is: the file is read once the clock has passed its stamp.
    static void WaitPastStamp(qint64 modified_ns) {
        using namespace std::chrono;
        const nanoseconds grain = modified_ns % 1000000000 == 0 ? nanoseconds(2s) : 0ns;
        const nanoseconds most = grain + 20ms;
        const nanoseconds left =
            nanoseconds(modified_ns) + most - system_clock::now().time_since_epoch();
        if (left > 0ns) std::this_thread::sleep_for(std::min(left, most));
    }

    void Run() {
        MapFileStamp file = chosen;
        QImage drawn;
        QString reason;
        try {
            QByteArray data;
            if (ReadStamped(&data, &file, &reason))
                drawn = map_drawing::DrawMap(std::move(data), size, &reason);
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("not enough memory to read the file");
        }
        const std::lock_guard<std::mutex> hold(lock);
        read = file;
        picture = std::move(drawn);
        why = std::move(reason);
        done = true;
    }
};

MapJobs::~MapJobs() = default;

const MapJobs::Drawing* MapJobs::Kept(const MapFileStamp& file, QSize size) const {
    for (const Drawing& drawing : kept_)
        if (drawing.size == size && drawing.file == file) return &drawing;
    return nullptr;
}

void MapJobs::Start(const QString& path, const MapFileStamp& chosen, QSize size) {
    if (jobs_.size() >= kJobsAtOnce) return;
    for (const Running& running : jobs_)
        if (running.job->path == path) return;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->chosen = chosen;
    job->size = size;
    job->finished.start();
    auto watcher = std::make_unique<QFutureWatcher<void>>();
    const Job* key = job.get();
    connect(watcher.get(), &QFutureWatcher<void>::finished, this, [this, key] { JobEnded(key); });
    watcher->setFuture(job->finished.future());
    jobs_.push_back({job, std::move(watcher)});
    // The window's thread pays for the job's start and the pixels alone. Not joined: jobs left
    // when the panel closes end at their child's time.
    try {
        std::thread([job] {
            job->Run();
            job->finished.finish();
        }).detach();
    } catch (const std::system_error&) {
        job->finished.finish();  // no thread to draw with: the map is not drawn
    }
}

void MapJobs::JobEnded(const Job* key) {
    const auto at = std::find_if(jobs_.begin(), jobs_.end(),
                                 [key](const Running& r) { return r.job.get() == key; });
    if (at == jobs_.end()) return;
    const std::shared_ptr<Job> job = at->job;
    // Its own signal is being sent: the watcher goes once that is over.
    at->watcher.release()->deleteLater();
    jobs_.erase(at);
    MapFileStamp file = job->chosen;
    QImage picture;
    QString why = QString::fromLatin1(platform::ChildEndText(platform::ChildReply::Failed));
    {
        const std::lock_guard<std::mutex> hold(job->lock);
        if (job->done) {
            file = job->read;
            picture = std::move(job->picture);
            why = std::move(job->why);
        }
    }
    kept_.push_front({file, job->size,
                      picture.isNull() ? QPixmap() : QPixmap::fromImage(std::move(picture)), why});
    if (kept_.size() > kDrawingsKept) kept_.pop_back();
    emit Ended(job->path, job->chosen, file);
}
