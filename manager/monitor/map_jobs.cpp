#include "monitor/map_jobs.h"

#include <sys/stat.h>

#include <QFile>
#include <QImage>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "config/regular_file.h"
#include "monitor/map_drawing.h"
#include "platform/bounded_child.h"
#include "platform/thread_start.h"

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
    // Set while no panel waits for the drawing: none is started, none kept.
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    bool done = false;
    bool dropped = false;  // not drawn, for want of a panel
    MapFileStamp read;     // the file as read and drawn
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
        bool unwanted = abandoned.load();
        try {
            QByteArray data;
            if (!unwanted && ReadStamped(&data, &file, &reason)) {
                // The child is the costly part: none for a panel that has closed meanwhile.
                unwanted = abandoned.load();
                if (!unwanted) drawn = map_drawing::DrawMap(std::move(data), size, &reason);
            }
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("not enough memory to read the file");
        }
        Tell(file, std::move(drawn), std::move(reason), unwanted);
    }

    void Tell(const MapFileStamp& file, QImage drawn, QString reason, bool unwanted) {
        const std::lock_guard<std::mutex> hold(lock);
        read = file;
        picture = std::move(drawn);
        why = std::move(reason);
        dropped = unwanted;
        done = true;
    }
};

std::list<MapJobs::Running>& MapJobs::AtWork() {
    // Left to the exit: a job may end on its thread after the program's statics are gone.
    static auto* at_work = new std::list<Running>;
    return *at_work;
}

std::list<MapJobs*>& MapJobs::Owners() {
    static auto* owners = new std::list<MapJobs*>;
    return *owners;
}

size_t MapJobs::AtWorkInProgram() {
    return AtWork().size();
}

MapJobs::MapJobs(QObject* parent) : QObject(parent) {
    Owners().push_back(this);
}

MapJobs::~MapJobs() {
    Owners().remove(this);
    for (Running& running : AtWork()) {
        if (running.owner != this) continue;
        running.owner = nullptr;
        running.job->abandoned = true;
    }
}

bool MapJobs::Busy() const {
    if (waiting_) return true;
    for (const Running& running : AtWork())
        if (running.owner == this) return true;
    return false;
}

const MapJobs::Drawing* MapJobs::Kept(const MapFileStamp& file, QSize size) const {
    for (const Drawing& drawing : kept_)
        if (drawing.size == size && drawing.file == file) return &drawing;
    return nullptr;
}

void MapJobs::Start(const QString& path, const MapFileStamp& chosen, QSize size) {
    waiting_ = false;
    std::list<Running>& at_work = AtWork();
    for (Running& running : at_work) {
        if (running.job->path != path) continue;
        if (!running.owner) {
            running.owner = this;
            running.job->abandoned = false;
        } else if (running.owner != this) {
            waiting_ = true;
        }
        return;
    }
    if (at_work.size() >= kJobsAtOnce) {
        waiting_ = true;
        return;
    }
    auto job = std::make_shared<Job>();
    job->path = path;
    job->chosen = chosen;
    job->size = size;
    job->finished.start();
    auto watcher = std::make_unique<QFutureWatcher<void>>();
    const Job* key = job.get();
    // Not this: the job may end after its owner has closed.
    connect(watcher.get(), &QFutureWatcher<void>::finished, watcher.get(),
            [key] { JobEnded(key); });
    watcher->setFuture(job->finished.future());
    at_work.push_back({job, std::move(watcher), this});
    // The window's thread pays for the job's start and the pixels alone. Not joined: a job
    // ends at its child's time, and is counted at work until then.
    std::thread thread;
    platform::StartThread(
        thread,
        [job] {
            job->Run();
            job->finished.finish();
        },
        [&job] {
            job->Tell(job->chosen, {}, QStringLiteral("not enough memory to draw the map"), false);
            job->finished.finish();
        });
    if (thread.joinable()) thread.detach();
}

void MapJobs::JobEnded(const Job* key) {
    std::list<Running>& at_work = AtWork();
    const auto at = std::find_if(at_work.begin(), at_work.end(),
                                 [key](const Running& r) { return r.job.get() == key; });
    if (at == at_work.end()) return;
    const std::shared_ptr<Job> job = at->job;
    MapJobs* const owner = at->owner;
    // Its own signal is being sent: the watcher goes once that is over.
    at->watcher.release()->deleteLater();
    at_work.erase(at);
    MapFileStamp file = job->chosen;
    QImage picture;
    QString why = QString::fromLatin1(platform::ChildEndText(platform::ChildReply::Failed));
    bool dropped = false;
    {
        const std::lock_guard<std::mutex> hold(job->lock);
        if (job->done) {
            file = job->read;
            picture = std::move(job->picture);
            why = std::move(job->why);
            dropped = job->dropped;
        }
    }
    // Told after the books are straight: a slot may start the next job at once, or close.
    const std::list<MapJobs*> owners = Owners();
    const auto living = [](MapJobs* m) {
        const std::list<MapJobs*>& now = Owners();
        return std::find(now.begin(), now.end(), m) != now.end();
    };
    if (owner && !dropped) {
        owner->waiting_ = false;
        owner->Keep({file, job->size,
                     picture.isNull() ? QPixmap() : QPixmap::fromImage(std::move(picture)), why});
        emit owner->Ended(job->path, job->chosen, file);
    }
    for (MapJobs* m : owners) {
        if (!living(m) || !(m->waiting_ || (m == owner && dropped))) continue;
        m->waiting_ = false;
        emit m->Room();
    }
}

void MapJobs::Keep(Drawing drawing) {
    kept_.push_front(std::move(drawing));
    if (kept_.size() > kDrawingsKept) kept_.pop_back();
}
