// The map panel's jobs: each reads a map file (at most kMapFileBytes of it) on a thread of its
// own and has it drawn at a box's size (map_drawing.h); the last drawings are kept by the
// file's stamp and the size, so maps that events switch between are drawn once. The jobs at
// work are counted in the program, not per panel: a panel closed and opened again finds the
// job it left at work on its file, and no number of panels runs more than kJobsAtOnce children.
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
    // Jobs of different files run side by side, so one slow file holds back no other map; in
    // the program, whichever panel started them.
    static constexpr size_t kJobsAtOnce = 3;

    // A null picture when the file could not be drawn, with the reason.
    struct Drawing {
        MapFileStamp file;
        QSize size;
        QPixmap picture;
        QString why;
    };

    explicit MapJobs(QObject* parent = nullptr);
    // Jobs at work are not waited for: each is left to a later owner, starts no child once
    // it has none, and ends at its child's time.
    ~MapJobs() override;

    // The drawing kept of the file at `size`, or none.
    const Drawing* Kept(const MapFileStamp& file, QSize size) const;
    // Starts a job that reads `path` (chosen as `chosen`) and draws it at `size`, unless a job
    // is at work on the same file (the file's next size waits for it; a job left by a closed
    // owner is taken over) or kJobsAtOnce are in the program. A caller that is still waiting
    // asks again at Ended or Room.
    void Start(const QString& path, const MapFileStamp& chosen, QSize size);
    // Whether a job of this is at work, or a Start waits for room.
    bool Busy() const;
    // Jobs at work in the program, whoever started them.
    static size_t AtWorkInProgram();

  signals:
    // A job ended, its drawing kept under the stamp of the file as it was read.
    void Ended(const QString& path, const MapFileStamp& chosen, const MapFileStamp& read);
    // A job ended with nothing kept here: a Start that waited may start now.
    void Room();

  private:
    struct Job;
    struct Running {
        std::shared_ptr<Job> job;
        std::unique_ptr<QFutureWatcher<void>> watcher;
        MapJobs* owner = nullptr;  // none once it has closed
    };
    // The program's: made and read on the window's thread only.
    static std::list<Running>& AtWork();
    static std::list<MapJobs*>& Owners();
    static void JobEnded(const Job* job);
    void Keep(Drawing drawing);

    std::deque<Drawing> kept_;  // newest first
    bool waiting_ = false;      // a Start found no room, or the file's job another's
};
