// The journal of records a terminal has handed over: a terminal drops what a read returned once
// the read is acknowledged, so the visit writes them here before it does anything else. The
// window's thread marks each record stored as it lands in the history and removes the entry
// when all have; entries left by a program that ended before that are stored at the next start.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/access_decoder.h"
#include "engine/system_decoder.h"

namespace engine {

// An access record as read, and whether the terminal holds a photo of it.
struct ReadAccess {
    AccessRecord record;
    bool photo = false;
};

// One read's records on disk: a file of their own below the journal folder.
class JournalEntry {
  public:
    JournalEntry() = default;
    explicit JournalEntry(QString path) : path_(std::move(path)) {}
    bool Empty() const { return path_.isEmpty(); }
    const QString& Path() const { return path_; }
    // Every record is in the history.
    void Remove() const;

  private:
    QString path_;
};

// Marks an entry's records stored as each lands in the history, so that an end of the program
// in the middle stores none of them twice; the entry stays open meanwhile.
class JournalMarks {
  public:
    explicit JournalMarks(const JournalEntry& entry);
    ~JournalMarks();
    JournalMarks(const JournalMarks&) = delete;
    JournalMarks& operator=(const JournalMarks&) = delete;
    // The first n records are in the history.
    void Stored(uint32_t n) const;

  private:
    int fd_ = -1;
};

class RecordJournal {
  public:
    // folder: where entries go ("History/Journal" below the program folder); made when missing.
    // run: what this run's entry names begin with (this process's start, by default).
    explicit RecordJournal(QString folder = {}, qint64 run = ThisRun())
        : folder_(std::move(folder)), run_(run) {}
    const QString& Folder() const { return folder_; }
    static qint64 ThisRun();

    // Written whole, or nothing: an empty entry and the reason in error.
    JournalEntry Write(const std::vector<ReadAccess>& records, QString* error = nullptr) const;
    JournalEntry Write(const std::vector<SystemRecord>& records, QString* error = nullptr) const;

    // Every entry an earlier run of the program left, oldest first: each record not yet stored is
    // handed to the callbacks in the order it was read, marked stored, and the entry removed. An
    // entry that cannot be read is left in place and named in the result (one line each).
    QStringList Replay(const std::function<void(const AccessRecord&)>& access,
                       const std::function<void(const SystemRecord&)>& system) const;

  private:
    JournalEntry WriteInts(int32_t kind, const std::vector<int32_t>& body, uint32_t count,
                           QString* error) const;
    QString RunPrefix() const;
    QString folder_;
    qint64 run_ = 0;
};

}  // namespace engine
