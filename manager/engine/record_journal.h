// The journal of records a terminal has handed over: a terminal drops what a read returned once
// the read is acknowledged, so the visit writes them here before it does anything else. The
// history marks each record stored as it lands there and removes the entry when all have
// (engine/event_history.h); entries left by a program that ended before that are stored at the
// next start.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/log_records.h"

namespace engine {

// An access record as read, and whether the terminal holds a photo of it (the visit fetches
// it after the journal step; the journal does not keep the mark).
struct ReadAccess {
    AccessRecord record;
    bool photo = false;
};

// The history write that was under way in an entry when its program ended: record `index`,
// into a day file that ended at `offset` before it (-1: a table row, or none noted). For a
// row, `alike` is how many rows the same as it the writer knew the table to hold before it.
// `alike` kInWaitingSpool: the record went to the spool of its day's waiting records (the
// history's queue) at `offset` of it.
struct JournalNote {
    int64_t index = -1;
    int64_t offset = -1;
    int32_t alike = 0;
};
inline constexpr int32_t kInWaitingSpool = -1;

// One read's records on disk: a file of their own below the journal folder. Copies share one
// descriptor for the marks, opened at the first mark.
class JournalEntry {
  public:
    JournalEntry() = default;
    explicit JournalEntry(QString path, uint32_t stored = 0, JournalNote note = {},
                          bool acknowledged = false);
    // As found at a start: records at or after `stored` that are in the history already.
    JournalEntry(QString path, uint32_t stored, JournalNote note, bool acknowledged,
                 std::vector<uint32_t> stored_after);
    bool Empty() const { return path_.isEmpty(); }
    const QString& Path() const { return path_; }
    // As the entry was found at a start: records before this one are in the history, and the
    // write that was under way.
    uint32_t FirstUnstored() const { return stored_; }
    bool IsStored(uint32_t i) const;
    const JournalNote& Note() const { return note_; }
    // As the entry was found at a start: the terminal was told its read's records were read.
    // Without the mark (or in an entry written before there was one) it may send them again.
    bool Acknowledged() const { return acknowledged_; }

    // The read of these records was acknowledged to the terminal. Not flushed: a mark lost
    // leaves the records a candidate for a re-send, which a read that does not repeat them drops.
    void Acknowledge() const;

    // Before record i goes to the history: the day file ends at offset (-1: a table row that
    // joins `alike` rows the same as it).
    void Writing(uint32_t i, int64_t offset, int32_t alike = 0) const;
    // The first n records are in the history.
    void Stored(uint32_t n) const;
    // Record i is in the history, or in the spool that keeps its day's waiting records: the
    // records of one entry may be stored in any order.
    void RecordStored(uint32_t i) const;
    // Every record is in the history.
    void Remove() const;

  private:
    struct Marks;
    QString path_;
    uint32_t stored_ = 0;
    JournalNote note_;
    bool acknowledged_ = false;
    std::shared_ptr<const std::vector<uint32_t>> storedAfter_;  // sorted
    std::shared_ptr<Marks> marks_;
};

// What a terminal may send again at the start of its next read of a log: the records of its
// last read that a replay found without the acknowledgement's mark, in the order read, and
// this run's entry that keeps them (all stored) for a start that comes before that read.
template <typename Record>
struct MaySendAgain {
    std::vector<Record> records;
    JournalEntry kept;
};
// By controller.
struct Unacknowledged {
    std::map<int, MaySendAgain<AccessRecord>> access;
    std::map<int, MaySendAgain<SystemRecord>> system;
};

class RecordJournal {
  public:
    // folder: where entries go ("History/Journal" below the program folder); made when missing.
    // run: what this run's entry names begin with (this process's start, by default).
    explicit RecordJournal(QString folder = {}, qint64 run = ThisRun())
        : folder_(std::move(folder)), run_(run) {}
    // "History/Journal" below the program folder.
    static QString ProgramJournalFolder();
    const QString& Folder() const { return folder_; }
    static qint64 ThisRun();

    // Written whole under a name of its own and flushed to the disk, or nothing: an empty
    // entry and the reason in error. piece: its place among the entries of its read; stored:
    // how many of its first records are in the history already.
    JournalEntry Write(const std::vector<ReadAccess>& records, QString* error = nullptr,
                       uint32_t piece = 0, uint32_t stored = 0) const;
    JournalEntry Write(const std::vector<SystemRecord>& records, QString* error = nullptr,
                       uint32_t piece = 0, uint32_t stored = 0) const;

    // Every entry an earlier run of the program left, oldest first, with its records not yet
    // stored, in the order they were read; the caller stores them and removes the entry. An
    // entry cut short gives its whole records; one that holds none is removed. One that cannot
    // be read is renamed "<name>.unreadable" and named in the result, once. unacknowledged, when
    // given, gets every record, stored or not, of each controller's last read of each log when
    // that read is not marked acknowledged, kept in a new entry of this run.
    QStringList Replay(
        const std::function<void(const JournalEntry&, std::vector<ReadAccess>)>& access,
        const std::function<void(const JournalEntry&, std::vector<SystemRecord>)>& system,
        Unacknowledged* unacknowledged = nullptr) const;

  private:
    JournalEntry WriteInts(int32_t kind, const std::vector<int32_t>& body, uint32_t count,
                           uint32_t piece, uint32_t stored, QString* error) const;
    QString RunPrefix() const;
    QString folder_;
    qint64 run_ = 0;
};

}  // namespace engine
