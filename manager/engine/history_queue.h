// The history's waiting queue: events the history could not take, by day. A day whose file (or
// rows) could not be written keeps its events in their order while every other day goes on;
// they are tried again at most once a second. Its events wait on the disk, in a spool of the
// day in the journal folder ("H<date>.wait", engine/history_spool.h), and a journal entry goes
// once its records are there; only what a spool cannot take waits in memory, and moves to the
// spool as soon as it can take it again.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "config/event_record.h"
#include "engine/record_journal.h"

namespace engine {

// Where a record is kept until the history holds it (a journal entry, a day's spool): the
// write under way is noted there first, so that an end of the program between the write and
// the record's mark stores it once.
class WritePlace {
  public:
    // The note of this record's write, left by a run that ended during it.
    virtual std::optional<JournalNote> Found() const = 0;
    // Before the write: the day file ends at offset (-1: a table row that joins `alike` rows
    // the same as it). False with the reason when the note cannot be kept: the write must not
    // go ahead, or an end of the program after it would store the record again.
    virtual bool Writing(int64_t offset, int32_t alike, QString* error) const = 0;

  protected:
    ~WritePlace() = default;
};

// A journalled record, passed with the write of its event.
struct JournalPlace final : WritePlace {
    JournalPlace(const JournalEntry& e, uint32_t i) : entry(e), index(i) {}
    std::optional<JournalNote> Found() const override;
    bool Writing(int64_t offset, int32_t alike, QString* error) const override;
    const JournalEntry& entry;
    uint32_t index;
};

// What became of an event given to the history's writer.
enum class Stored {
    Written,
    Refused,  // no event the history takes (its line is in the error log): never tried again
    Failed,   // not now: error says why
};

// What the queue needs of the history's writer.
class HistoryWrites {
  public:
    // The event into the day file or the table now.
    virtual Stored Write(const EventRecord& event, const WritePlace* place, QString* error) = 0;
    // The day files written reach the disk.
    virtual void SyncDayFiles() = 0;

  protected:
    ~HistoryWrites() = default;
};

class Spool;

class HistoryQueue {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRetryEvery{1};

    // folder: where the spools are (none given: the program's journal folder, at first use);
    // the spools an earlier run left there wait again, ahead of anything newer of their day,
    // once each has been read through (a while at each Retry).
    HistoryQueue(HistoryWrites& writes, QString folder);
    ~HistoryQueue();
    HistoryQueue(const HistoryQueue&) = delete;
    HistoryQueue& operator=(const HistoryQueue&) = delete;

    // Whether events of this date wait: a new one waits behind them.
    bool Waits(const QString& date);
    bool Waiting();
    // An event that waits, after those of its day. A journalled one is in the spool (the spool's
    // place noted in its entry first) when Add returns, unless Holds says it is held here. A
    // spool that cannot take it is named once in the error log, and once when it can again.
    void Add(const EventRecord& event, const JournalPlace* place);
    // Whether the record waits in memory (its entry keeps it until it is written).
    bool Holds(const JournalPlace& place) const;
    bool Holds(const JournalEntry& entry) const;
    // An entry all of whose records have been routed: it goes once those held are written.
    void RemoveWhenWritten(const JournalEntry& entry);
    // The spools written reach the disk: before an entry whose records went there goes.
    void SyncSpools();

    struct Retried {
        bool all = false;  // nothing waits
        int written = 0;   // events that waited and are stored now
        QStringList held;  // the dates whose events still wait
        QString error;     // the first write that failed
    };
    // Each day's events in their order, a day that fails leaving the others to go on; at most
    // once a second after a failure (now: at once). First the spools an earlier run left are
    // read through, and what waits in memory goes to its spool. Works until `until`, and goes
    // on from there at the next call.
    Retried Retry(bool now = false, Clock::time_point until = Clock::time_point::max());
    // The dates whose events wait (their day files, or their rows of History).
    QStringList Held();
    // Whether spools an earlier run left held events: its outage is still open. Once.
    bool TakeEarlierOutage() { return std::exchange(earlier_, false); }

  private:
    struct Kept {
        EventRecord event;
        JournalEntry entry;  // empty: none
        uint32_t index = 0;
    };
    struct Day {
        std::unique_ptr<Spool> spool;  // null: no events of the day on the disk
        std::deque<Kept> memory;       // after the spool's
        // The spool could not take an event: tried again from this time.
        bool spoolFailed = false;
        Clock::time_point spoolAgainAt{};
        bool Empty() const;
    };
    void Open();
    // The day's spool, made when missing, when it can take events now.
    Spool* Takes(const QString& date, Day& day);
    // Named once, until an event goes there again; tried again a while later.
    void SpoolFailed(const QString& date, Day& day, const QString& error);
    // The event after the spool's last; false when the spool cannot take it.
    bool ToSpool(Day& day, const EventRecord& event, const JournalPlace* place);
    // What waits in memory, in its order, until the spool cannot take more or `until`.
    void MoveToSpool(Day& day, Clock::time_point until);
    bool Flush(const QString& date, Day& day, int& written, QString* error, Clock::time_point until,
               bool& cut);
    bool FlushSpool(const QString& date, Day& day, int& written, QString* error,
                    const std::function<bool()>& due);
    void Written(const JournalEntry& entry, uint32_t index);

    HistoryWrites& writes_;
    QString folder_;
    bool opened_ = false;
    std::map<QString, Day> days_;
    // Records held in memory, by entry path: their indexes; and entries routed whole.
    std::map<QString, std::set<uint32_t>> heldByEntry_;
    std::map<QString, JournalEntry> routed_;
    Clock::time_point retryAt_{};
    bool earlier_ = false;
};

}  // namespace engine
