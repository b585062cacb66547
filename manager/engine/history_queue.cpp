#include "engine/history_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>

#include "config/error_log.h"
#include "config/program_folder.h"
#include "engine/history_columns.h"
#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace engine {

namespace {

// A spool: a header of int32 words in the machine's order, then its events, each its length
// and what QDataStream makes of the name of the journal entry it came from (empty: none), its
// index there and its twelve texts.
constexpr int32_t kSpoolMagic = 0x31545750;  // "PWT1"
constexpr int kDoneAt = 1;                   // two words: where the first event not stored is
constexpr int kNoteAt = 3;  // the write under way: its event (two), the day file's end (two), alike
constexpr int kHeaderWords = 8;
constexpr int64_t kHeaderBytes = kHeaderWords * sizeof(int32_t);
// Far more than twelve texts of an event take; bounds what a damaged spool makes us read.
constexpr int32_t kMostEventBytes = 1 << 20;

QByteArray Name(const QString& path) {
    return QFile::encodeName(path);
}

void PutWide(int32_t* words, int64_t value) {
    words[0] = static_cast<int32_t>(value & 0xFFFFFFFF);
    words[1] = static_cast<int32_t>(value >> 32);
}

int64_t Wide(const int32_t* words) {
    return (static_cast<int64_t>(words[1]) << 32) | static_cast<uint32_t>(words[0]);
}

QString SpoolName(const QString& date) {
    // A date that is no file name never waits here: the writer refuses it first.
    return u'H' + date + QStringLiteral(".wait");
}

}  // namespace

std::optional<JournalNote> JournalPlace::Found() const {
    const JournalNote& note = entry.Note();
    if (note.index != index) return std::nullopt;
    return note;
}

void JournalPlace::Writing(int64_t offset, int32_t alike) const {
    entry.Writing(index, offset, alike);
}

// A day's spool, open while it holds events.
class HistoryQueue::Spool {
  public:
    struct Event {
        EventRecord event;
        QString origin;
        int32_t index = -1;
        int64_t next = 0;
    };
    ~Spool() {
        if (fd_ >= 0) ::close(fd_);
    }
    static std::unique_ptr<Spool> Create(const QString& path) {
        if (!QDir().mkpath(QFileInfo(path).path())) return nullptr;
        auto s = std::unique_ptr<Spool>(new Spool(path));
        s->fd_ = platform::OpenRegularFile(Name(path).constData(),
                                           O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::array<int32_t, kHeaderWords> header{kSpoolMagic};
        PutWide(&header[kDoneAt], kHeaderBytes);
        PutWide(&header[kNoteAt], -1);
        if (s->fd_ < 0 || !platform::WriteAll(s->fd_, header.data(), kHeaderBytes)) {
            ::unlink(Name(path).constData());
            return nullptr;
        }
        s->done_ = s->end_ = kHeaderBytes;
        s->unsynced_ = true;
        return s;
    }
    // One an earlier run left; a torn last event is cut off (its entry still holds it). Null
    // when it is no spool.
    static std::unique_ptr<Spool> Take(const QString& path) {
        auto s = std::unique_ptr<Spool>(new Spool(path));
        s->fd_ = platform::OpenRegularFile(Name(path).constData(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        std::array<int32_t, kHeaderWords> h{};
        if (s->fd_ < 0 || ::fstat(s->fd_, &st) != 0 || st.st_size < kHeaderBytes ||
            ::pread(s->fd_, h.data(), kHeaderBytes, 0) != kHeaderBytes || h[0] != kSpoolMagic)
            return nullptr;
        s->done_ = Wide(&h[kDoneAt]);
        s->noteAt_ = Wide(&h[kNoteAt]);
        s->noteOffset_ = Wide(&h[kNoteAt + 2]);
        s->noteAlike_ = h[kNoteAt + 4];
        s->end_ = st.st_size;
        if (s->done_ < kHeaderBytes || s->done_ > s->end_) return nullptr;
        int64_t at = s->done_;
        while (at < s->end_) {
            int32_t size = 0;
            if (::pread(s->fd_, &size, sizeof size, at) != sizeof size || size <= 0 ||
                size > kMostEventBytes || at + int64_t{sizeof size} + size > s->end_)
                break;
            at += int64_t{sizeof size} + size;
        }
        if (at < s->end_ && ::ftruncate(s->fd_, at) == 0) s->end_ = at;
        return s;
    }

    bool Empty() const { return done_ >= end_; }
    int64_t End() const { return end_; }
    int64_t Done() const { return done_; }

    bool Append(const EventRecord& event, const JournalPlace* place) {
        QByteArray bytes(sizeof(int32_t), '\0');
        {
            QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
            out.setVersion(QDataStream::Qt_6_0);
            out << (place ? QFileInfo(place->entry.Path()).fileName() : QString())
                << qint32(place ? static_cast<int32_t>(place->index) : -1);
            for (const HistoryColumn& c : kHistoryColumns) out << event.*c.text;
        }
        const auto size = static_cast<int32_t>(bytes.size() - sizeof(int32_t));
        std::memcpy(bytes.data(), &size, sizeof size);
        if (::pwrite(fd_, bytes.constData(), bytes.size(), end_) == bytes.size()) {
            end_ += bytes.size();
            unsynced_ = true;
            return true;
        }
        // Cut back, so that the next event does not follow a torn one.
        (void)!::ftruncate(fd_, end_);
        return false;
    }

    std::optional<Event> Read(int64_t at) const {
        int32_t size = 0;
        if (::pread(fd_, &size, sizeof size, at) != sizeof size || size <= 0 ||
            size > kMostEventBytes)
            return std::nullopt;
        QByteArray bytes(size, '\0');
        if (::pread(fd_, bytes.data(), size, at + int64_t{sizeof size}) != size)
            return std::nullopt;
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_0);
        Event e;
        qint32 index = -1;
        in >> e.origin >> index;
        for (const HistoryColumn& c : kHistoryColumns) in >> e.event.*c.text;
        if (in.status() != QDataStream::Ok) return std::nullopt;
        e.index = index;
        e.next = at + int64_t{sizeof size} + size;
        return e;
    }

    // Whether the event at `at` came from that record of that entry.
    bool HoldsAt(int64_t at, const JournalPlace& place) const {
        if (at < kHeaderBytes || at >= end_) return false;
        const std::optional<Event> e = Read(at);
        return e && e->index == static_cast<int32_t>(place.index) &&
               e->origin == QFileInfo(place.entry.Path()).fileName();
    }

    void MarkDone(int64_t next) {
        int32_t words[2];
        PutWide(words, next);
        (void)!::pwrite(fd_, words, sizeof words, kDoneAt * sizeof(int32_t));
        done_ = next;
    }

    void Sync() {
        if (unsynced_ && fd_ >= 0) ::fdatasync(fd_);
        unsynced_ = false;
    }

    void Remove() {
        ::unlink(Name(path_).constData());
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // The place of the event at `at`: the note of its write is in the header.
    class Place final : public WritePlace {
      public:
        Place(Spool& spool, int64_t at) : spool_(spool), at_(at) {}
        std::optional<JournalNote> Found() const override {
            if (spool_.noteAt_ != at_) return std::nullopt;
            return JournalNote{-1, spool_.noteOffset_, spool_.noteAlike_};
        }
        void Writing(int64_t offset, int32_t alike) const override {
            // One write: an end of the program leaves the whole note or the one before it.
            int32_t words[5];
            PutWide(words, at_);
            PutWide(words + 2, offset);
            words[4] = alike;
            (void)!::pwrite(spool_.fd_, words, sizeof words, kNoteAt * sizeof(int32_t));
            spool_.noteAt_ = at_;
            spool_.noteOffset_ = offset;
            spool_.noteAlike_ = alike;
        }

      private:
        Spool& spool_;
        int64_t at_;
    };

  private:
    explicit Spool(QString path) : path_(std::move(path)) {}
    QString path_;
    int fd_ = -1;
    int64_t done_ = 0, end_ = 0;
    int64_t noteAt_ = -1, noteOffset_ = -1;
    int32_t noteAlike_ = 0;
    bool unsynced_ = false;
};

bool HistoryQueue::Day::Empty() const {
    return (!spool || spool->Empty()) && memory.empty();
}

HistoryQueue::HistoryQueue(HistoryWrites& writes, QString folder)
    : writes_(writes), folder_(std::move(folder)) {}

HistoryQueue::~HistoryQueue() = default;

void HistoryQueue::Open() {
    if (opened_) return;
    opened_ = true;
    if (folder_.isEmpty() && !ProgramFolder::Get().isEmpty())
        folder_ = RecordJournal::ProgramJournalFolder();
    if (folder_.isEmpty()) return;
    const QDir dir(folder_);
    for (const QString& name :
         dir.entryList({QStringLiteral("H*.wait")}, QDir::Files | QDir::System, QDir::Name)) {
        const QString path = dir.filePath(name);
        // Cut in its header: the end of the program came before its first event.
        if (QFileInfo(path).size() < kHeaderBytes) {
            ::unlink(Name(path).constData());
            continue;
        }
        std::unique_ptr<Spool> spool = Spool::Take(path);
        if (!spool) {
            // Out of the way and named once, as the journal does with an entry it cannot read.
            const QString aside = path + QStringLiteral(".unreadable");
            ::rename(Name(path).constData(), Name(aside).constData());
            mdl_function::fnc_ErrorLog(
                {0, QStringLiteral("records left by an earlier run cannot be read: ") + aside,
                 QStringLiteral("Portora_DUZE")},
                QStringLiteral("F_MainScreen - EventPolling_err"));
            continue;
        }
        if (spool->Empty()) {
            spool->Remove();
            continue;
        }
        days_[name.mid(1, name.size() - 6)].spool = std::move(spool);
    }
}

bool HistoryQueue::Waits(const QString& date) {
    Open();
    if (days_.empty()) return false;
    const auto it = days_.find(date);
    return it != days_.end() && !it->second.Empty();
}

bool HistoryQueue::Waiting() {
    Open();
    for (const auto& [date, day] : days_)
        if (!day.Empty()) return true;
    return false;
}

void HistoryQueue::Add(const EventRecord& event, const JournalPlace* place) {
    Open();
    const QString& date = event.EventDate;
    Day& day = days_[date];
    // A day that begins to wait is tried again a while later, not at the next pass at once.
    if (day.Empty()) retryAt_ = std::max(retryAt_, Clock::now() + kRetryEvery);
    // An earlier run put it in the spool and ended before its entry's mark.
    if (place) {
        const std::optional<JournalNote> note = place->Found();
        if (note && note->alike == kInWaitingSpool && day.spool &&
            day.spool->HoldsAt(note->offset, *place))
            return;
    }
    if (day.memory.empty() && !folder_.isEmpty()) {
        if (!day.spool) day.spool = Spool::Create(QDir(folder_).filePath(SpoolName(date)));
        if (day.spool) {
            if (place) place->Writing(day.spool->End(), kInWaitingSpool);
            if (day.spool->Append(event, place)) return;
        }
    }
    day.memory.push_back({event, place ? place->entry : JournalEntry(), place ? place->index : 0});
    if (place) heldByEntry_[place->entry.Path()].insert(place->index);
}

bool HistoryQueue::Holds(const JournalPlace& place) const {
    const auto it = heldByEntry_.find(place.entry.Path());
    return it != heldByEntry_.end() && it->second.count(place.index) != 0;
}

bool HistoryQueue::Holds(const JournalEntry& entry) const {
    return heldByEntry_.count(entry.Path()) != 0;
}

void HistoryQueue::RemoveWhenWritten(const JournalEntry& entry) {
    routed_.insert_or_assign(entry.Path(), entry);
}

void HistoryQueue::SyncSpools() {
    for (auto& [date, day] : days_)
        if (day.spool) day.spool->Sync();
}

void HistoryQueue::Written(const JournalEntry& entry, uint32_t index) {
    entry.RecordStored(index);
    const auto held = heldByEntry_.find(entry.Path());
    if (held == heldByEntry_.end()) return;
    held->second.erase(index);
    if (!held->second.empty()) return;
    heldByEntry_.erase(held);
    const auto routed = routed_.find(entry.Path());
    if (routed == routed_.end()) return;
    writes_.SyncDayFiles();
    SyncSpools();
    routed->second.Remove();
    routed_.erase(routed);
}

bool HistoryQueue::Flush(Day& day, int& written, QString* error, Clock::time_point until,
                         bool& cut) {
    const auto due = [&] { return (cut = cut || Clock::now() >= until); };
    if (day.spool) {
        while (!day.spool->Empty()) {
            if (due()) return true;
            const int64_t at = day.spool->Done();
            std::optional<Spool::Event> e = day.spool->Read(at);
            if (!e) {
                // Cut past repair: what is left is still in the journal entries it came from
                // until the spool goes, so it is taken as written.
                day.spool->MarkDone(day.spool->End());
                break;
            }
            const Spool::Place place(*day.spool, at);
            if (!writes_.Write(e->event, &place, error)) return false;
            day.spool->MarkDone(e->next);
            ++written;
        }
        // The day file holds them on the disk before the spool that kept them goes.
        writes_.SyncDayFiles();
        day.spool->Remove();
        day.spool.reset();
    }
    while (!day.memory.empty()) {
        if (due()) return true;
        Kept& h = day.memory.front();
        const JournalPlace place(h.entry, h.index);
        if (!writes_.Write(h.event, h.entry.Empty() ? nullptr : &place, error)) return false;
        ++written;
        const JournalEntry entry = std::move(h.entry);
        const uint32_t index = h.index;
        day.memory.pop_front();
        if (!entry.Empty()) Written(entry, index);
    }
    return true;
}

HistoryQueue::Retried HistoryQueue::Retry(bool now, Clock::time_point until) {
    Open();
    Retried r;
    if (!now && Clock::now() < retryAt_) {
        r.held = Held();
        r.all = r.held.isEmpty();
        return r;
    }
    bool cut = false;
    for (auto it = days_.begin(); it != days_.end();) {
        QString error;
        if (!it->second.Empty() && !Flush(it->second, r.written, &error, until, cut)) {
            if (r.error.isEmpty()) r.error = error;
            ++it;
            continue;
        }
        if (it->second.Empty()) {
            if (it->second.spool) it->second.spool->Remove();
            it = days_.erase(it);
        } else {
            ++it;
        }
    }
    r.held = Held();
    r.all = r.held.isEmpty();
    // A run of events cut at its time goes on at the next call; a failure waits a while.
    if (!r.all) retryAt_ = r.error.isEmpty() && cut ? Clock::now() : Clock::now() + kRetryEvery;
    return r;
}

QStringList HistoryQueue::Held() {
    QStringList held;
    for (const auto& [date, day] : days_)
        if (!day.Empty()) held << date;
    return held;
}

}  // namespace engine
