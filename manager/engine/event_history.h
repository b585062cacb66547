// The event history: a line per event in the day file "History/H<date>.TXT" (DatabaseType 0)
// or a row of the table History (1 and 2), and the running file "History/HGrantedAccess.TXT".
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/event_record.h"
#include "data/site_link.h"
#include "engine/record_journal.h"
#include "engine/system_event.h"

namespace engine {

// A day file that could not be written; the caller decides how far it reaches.
struct HistoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A field as written into a line: readers split at "," and read line by line, so line breaks
// become a blank and "," becomes ";".
QString CleanHistoryField(const QString& field);
// The twelve fields joined with ",", the whole in double quotes, CR LF at the end; UTF-8.
QByteArray HistoryLine(const EventRecord& event);
// The day file of an event date, and the granted-history file, below the program folder.
QString DayFilePath(const QString& event_date);
QString GrantedFilePath();

// One line appended to the day file of the event's date; false with the reason when not.
bool AppendDayFile(const EventRecord& event, QString* error = nullptr);
// One row inserted into History; false with the database's description when not.
bool InsertHistoryRow(const EventRecord& event, QString* error = nullptr);

// The history owns the rule of the record journal: a journalled record is marked stored only
// once its event is in the history, and its entry removed only once all of them are and the
// day file is on the disk. An event that cannot be written waits here, and every event after
// it, until the history can be written again (tried at the next save or Retry, at most once a
// second); what waits from the journal is in the journal too, for the next start.
class EventHistory {
  public:
    explicit EventHistory(SiteLink& site = NoSiteLink()) : site_(site) {}

    // Day file or table, then the site history table for access events when INTER 7 asks. A
    // write that fails keeps the event waiting and tells the operator, once per outage. An
    // event whose date or time is no moment is not stored: its line goes to the error log.
    void History_Save(const EventRecord& event);
    // One row; false when not, the operator told once per outage.
    bool EventHistory_Save_DB(const EventRecord& event);
    // Failures are dropped: nothing reads this file back.
    void HistoryGranted_Save(const EventRecord& event);

    // While a hold lasts the day file stays open between events, so that a run of many events
    // costs a write each rather than an open, a write and a close. Every line is still written
    // to the file when its event is saved: an end of the program loses none.
    class DayFileHold {
      public:
        explicit DayFileHold(EventHistory& history) : history_(history) { ++history_.holds_; }
        ~DayFileHold();
        DayFileHold(const DayFileHold&) = delete;
        DayFileHold& operator=(const DayFileHold&) = delete;

      private:
        EventHistory& history_;
    };

    // While it lasts, the event saved is record `index` of a journal entry: its write is noted
    // in the entry first. At its end the record is marked stored, or waits to be.
    class FromJournal {
      public:
        FromJournal(EventHistory& history, const JournalEntry& entry, uint32_t index);
        ~FromJournal();
        FromJournal(const FromJournal&) = delete;
        FromJournal& operator=(const FromJournal&) = delete;

      private:
        EventHistory& history_;
        const JournalEntry& entry_;
        uint32_t index_;
    };
    // Every record of the entry has been routed: it goes once the history holds them.
    void EntryRouted(const JournalEntry& entry);

    // Writes what waits; true when nothing does.
    bool Retry();
    bool Waiting() const { return !waiting_.empty(); }

    // The system events that tell the operator an outage began or ended, each once, since they
    // were last taken. Routed by the caller once no event is being routed.
    std::vector<SystemEventText> TakeNotices() { return std::exchange(notices_, {}); }

  private:
    using Clock = std::chrono::steady_clock;
    // An event, a record's mark, or an entry's removal, in the order they came.
    struct Pending {
        std::optional<EventRecord> event;
        JournalEntry entry;
        int64_t index = -1;  // the event's record in entry
        uint32_t mark = 0;   // records before it are stored
        bool remove = false;
    };
    bool Write(const EventRecord& event, const JournalEntry* entry, int64_t index, QString* error);
    bool AppendLine(const QString& date, const QByteArray& line, const JournalEntry* entry,
                    int64_t index, QString* error);
    bool WriteRow(const EventRecord& event, const JournalEntry* entry, int64_t index,
                  QString* error);
    void Remember(const QStringList& row);
    bool Flush();
    void Outage(const QString& reason);
    void Done(const JournalEntry& entry, uint32_t n);
    void SyncDayFiles();

    SiteLink& site_;
    int holds_ = 0;
    std::unique_ptr<QFile> held_;  // the day file of heldDate_, open while held
    QString heldDate_;
    const JournalEntry* source_ = nullptr;
    uint32_t sourceIndex_ = 0;
    std::deque<Pending> waiting_;
    bool outage_ = false;
    std::vector<SystemEventText> notices_;
    Clock::time_point retryAt_{};
    QStringList unsynced_;  // day files written since they were last flushed to the disk
    // The rows this history put into the table lately, and how often each: a row noted with
    // as many like it as the table then held is in when the table holds one more.
    std::deque<QStringList> recentRows_;
    QHash<QStringList, int> recentCount_;
};

}  // namespace engine
