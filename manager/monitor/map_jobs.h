// The map panel's jobs: each reads a map file (at most kMapFileBytes of it) on a thread of its
// own and has it drawn at a box's size (map_drawing.h); the last drawings are kept by the
// file's stamp and the size, so maps that events switch between are drawn once.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>

// A file as the file system tells it apart: a write gives it another time stamp, a replacement
// another inode.
struct MapFileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;
    auto operator<=>(const MapFileStamp&) const = default;

    // The stamp of an open file; false (with errno) when there is none.
    static bool Of(int fd, MapFileStamp* stamp);
};

class MapJobs : public QObject {
    Q_OBJECT

  public:
    // A map file larger than this is refused unread: a site's plan, picture or metafile, is a
    // fraction of it, and one larger would take the child more than its time to draw anyway.
    static constexpr qint64 kMapFileBytes = 128LL << 20;
    static constexpr size_t kDrawingsKept = 6;
    // Jobs of different files run side by side, so one slow file holds back no other map.
    static constexpr size_t kJobsAtOnce = 3;

    // A null picture when the file could not be drawn, with the reason.
    struct Drawing {
        MapFileStamp file;
        QSize size;
        QPixmap picture;
        QString why;
    };

    explicit MapJobs(QObject* parent = nullptr) : QObject(parent) {}
    // Jobs at work are not waited for: each ends at its child's time.
    ~MapJobs() override;

    // The drawing kept of the file at `size`, or none.
    const Drawing* Kept(const MapFileStamp& file, QSize size) const;
    // Starts a job that reads `path` (chosen as `chosen`) and draws it at `size`, unless a job
    // is at work on the same file (the file's next size waits for it) or kJobsAtOnce are. A
    // caller that is still waiting asks again when a job has ended.
    void Start(const QString& path, const MapFileStamp& chosen, QSize size);
    // Whether any job is at work.
    bool Busy() const { return !jobs_.empty(); }

  signals:
    // A job ended, its drawing kept under the stamp of the file as it was read.
    void Ended(const QString& path, const MapFileStamp& chosen, const MapFileStamp& read);

  private:
    struct Job;
    struct Running {
        std::shared_ptr<Job> job;
        std::unique_ptr<QFutureWatcher<void>> watcher;
    };
    void JobEnded(const Job* job);

    std::deque<Drawing> kept_;  // newest first
    std::list<Running> jobs_;
};
