#include "engine/history_queue.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "config/error_log.h"
#include "config/program_folder.h"
#include "engine/history_files.h"
#include "engine/history_spool.h"

namespace engine {

namespace {

QString SpoolName(const QString& date) {
    // A date that is no file name never waits here: the writer refuses it first.
    return u'H' + date + QStringLiteral(".wait");
}

void Tell(const QString& what) {
    mdl_function::fnc_ErrorLog({0, what, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainScreen - EventPolling_err"));
}

}  // namespace

std::optional<JournalNote> JournalPlace::Found() const {
    const JournalNote& note = entry.Note();
    if (note.index != index) return std::nullopt;
    return note;
}

bool JournalPlace::Writing(int64_t offset, int32_t alike, QString*) const {
    entry.Writing(index, offset, alike);
    return true;
}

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
        Spool::Found found = Spool::Found::NoSpool;
        QString error;
        std::unique_ptr<Spool> spool = Spool::Take(path, &found, &error);
        if (found == Spool::Found::Empty || (spool && !spool->HadEvents())) {
            // The end of the program came before its header, or after its last event was stored.
            ::unlink(QFile::encodeName(path).constData());
            continue;
        }
        if (!spool) {
            // Out of the way and named once, as the journal does with an entry it cannot read.
            const QString aside = path + QStringLiteral(".unreadable");
            ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData());
            Tell(QStringLiteral("records left by an earlier run cannot be read: ") + aside +
                 (found == Spool::Found::CutShort
                      ? QStringLiteral(" (cut inside its header: the events it held are lost)")
                      : QStringLiteral(" (") + error + u')'));
            continue;
        }
        earlier_ = true;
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
    // Behind what waits in memory, which goes to the spool first when it can.
    if (day.memory.empty() && ToSpool(day, event, place)) return;
    day.memory.push_back({event, place ? place->entry : JournalEntry(), place ? place->index : 0});
    if (place) heldByEntry_[place->entry.Path()].insert(place->index);
}

Spool* HistoryQueue::Takes(const QString& date, Day& day) {
    if (folder_.isEmpty() || (day.spoolFailed && Clock::now() < day.spoolAgainAt)) return nullptr;
    if (day.spool) return day.spool->Checked() ? day.spool.get() : nullptr;
    QString error;
    day.spool = Spool::Create(QDir(folder_).filePath(SpoolName(date)), &error);
    if (!day.spool) SpoolFailed(date, day, error);
    return day.spool.get();
}

void HistoryQueue::SpoolFailed(const QString& date, Day& day, const QString& error) {
    day.spoolAgainAt = Clock::now() + kRetryEvery;
    if (std::exchange(day.spoolFailed, true)) return;
    Tell(error + QStringLiteral(" | the events of ") + date +
         QStringLiteral(" that wait are kept in memory, with their journal entries, until it can "
                        "be written"));
}

bool HistoryQueue::ToSpool(Day& day, const EventRecord& event, const JournalPlace* place) {
    const QString& date = event.EventDate;
    Spool* spool = Takes(date, day);
    if (!spool) return false;
    QString error;
    if ((place && !place->Writing(spool->End(), kInWaitingSpool, &error)) ||
        !spool->Append(event, place, &error)) {
        SpoolFailed(date, day, error);
        return false;
    }
    if (std::exchange(day.spoolFailed, false))
        Tell(spool->Path() + QStringLiteral(" can be written again: the events of ") + date +
             QStringLiteral(" that wait go there"));
    return true;
}

void HistoryQueue::MoveToSpool(Day& day, Clock::time_point until) {
    while (!day.memory.empty() && Clock::now() < until) {
        Kept& k = day.memory.front();
        const JournalPlace place(k.entry, k.index);
        if (!ToSpool(day, k.event, k.entry.Empty() ? nullptr : &place)) return;
        const JournalEntry entry = std::move(k.entry);
        const uint32_t index = k.index;
        day.memory.pop_front();
        if (!entry.Empty()) Written(entry, index);
    }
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

bool HistoryQueue::FlushSpool(const QString& date, Day& day, int& written, QString* error,
                              const std::function<bool()>& due) {
    Spool& spool = *day.spool;
    while (!spool.Empty()) {
        if (due()) return true;
        const Spool::Piece p = spool.Next();
        if (p.kind == Spool::Kind::Later) continue;
        if (p.kind == Spool::Kind::End) break;
        std::optional<Spool::Event> e;
        if (p.kind == Spool::Kind::Event) e = spool.Decode(p);
        if (!e) {
            // A last event cut short is still in its journal entry; damage loses what it held.
            if (p.kind != Spool::Kind::Torn) spool.Lost(p);
        } else if (e->event.EventDate != date) {
            // Its spool's day is the only one whose events are written there.
            LogRefusedEvent(
                e->event, QStringLiteral("it waited in the spool of another day, ") + spool.Path());
        } else {
            const Spool::Place place(spool, p.from);
            const Stored stored = writes_.Write(e->event, &place, error);
            if (stored == Stored::Failed) {
                spool.Reread();
                return false;
            }
            if (stored == Stored::Written) ++written;
        }
        // A mark that cannot be written stops the day: the note of the write keeps it once.
        if (!spool.MarkDone(p.to, error)) {
            spool.Reread();
            return false;
        }
    }
    // The day file holds them on the disk before the spool that kept them goes.
    writes_.SyncDayFiles();
    spool.Remove();
    day.spool.reset();
    return true;
}

bool HistoryQueue::Flush(const QString& date, Day& day, int& written, QString* error,
                         Clock::time_point until, bool& cut) {
    const auto due = [&] { return (cut = cut || Clock::now() >= until); };
    if (day.spool) {
        // Read through first: its events go on only once its end is known.
        if (!day.spool->Checked()) return true;
        if (!FlushSpool(date, day, written, error, due)) return false;
        if (day.spool) return true;
    }
    while (!day.memory.empty()) {
        if (due()) return true;
        Kept& h = day.memory.front();
        const JournalPlace place(h.entry, h.index);
        const Stored stored = writes_.Write(h.event, h.entry.Empty() ? nullptr : &place, error);
        if (stored == Stored::Failed) return false;
        if (stored == Stored::Written) ++written;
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
    bool cut = false;
    // The spools an earlier run left, read through; then what waits in memory goes to its spool
    // where it can, so that neither memory nor the journal keeps it.
    for (auto& [date, day] : days_) {
        if (day.spool && !day.spool->Check(until)) cut = true;
        if (day.spool && day.spool->Gone()) day.spool.reset();
        if (!day.memory.empty()) MoveToSpool(day, until);
    }
    if (!now && Clock::now() < retryAt_) {
        r.held = Held();
        r.all = r.held.isEmpty();
        return r;
    }
    for (auto it = days_.begin(); it != days_.end();) {
        QString error;
        if (!it->second.Empty() && !Flush(it->first, it->second, r.written, &error, until, cut)) {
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
