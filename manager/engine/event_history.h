// The event history: a line per event in the day file "History/H<date>.TXT" (DatabaseType 0)
// or a row of the table History (1 and 2), and the running file "History/HGrantedAccess.TXT".
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/event_record.h"
#include "data/site_link.h"
#include "engine/history_files.h"
#include "engine/history_queue.h"
#include "engine/record_journal.h"
#include "engine/system_event.h"

namespace engine {

// A day file that could not be written; the caller decides how far it reaches.
struct HistoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The history owns the rule of the record journal: a journalled record is marked stored only
// once its event is in the history (or in its day's waiting spool), and its entry removed only
// once all of them are and the files that hold them are on the disk. An event that cannot be
// written waits in the queue with every later event of its day; other days go on.
class EventHistory : private HistoryWrites {
  public:
    // queue_folder: where the spools of waiting days go (none: the program's journal folder).
    explicit EventHistory(SiteLink& site = NoSiteLink(), QString queue_folder = {})
        : site_(site), queue_(*this, std::move(queue_folder)) {}

    // Day file or table, then the site history table for access events when INTER 7 asks. A
    // write that fails keeps the event waiting, and every later event of its day, and tells
    // the operator, once per outage. An event whose date or time is no moment is not stored:
    // its line goes to the error log.
    // place: the journalled record the event is of, its write noted there first.
    void History_Save(const EventRecord& event, const JournalPlace* place = nullptr);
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

    // The journalled record has been routed (its event saved, or not stored at all): it is
    // marked stored unless it waits in memory.
    void Routed(const JournalPlace& place);
    // Every record of the entry has been routed: it goes once the history holds them.
    void EntryRouted(const JournalEntry& entry);

    // Writes what waits; true when nothing does.
    bool Retry();
    bool Waiting() { return queue_.Waiting(); }

    // The system events that tell the operator an outage began or ended, each once, since they
    // were last taken. Routed by the caller once no event is being routed.
    std::vector<SystemEventText> TakeNotices() { return std::exchange(notices_, {}); }

  private:
    // An event that waited: checked, then stored.
    Stored Write(const EventRecord& event, const WritePlace* place, QString* error) override;
    // The event, checked, into the day file or the table now; false with the reason when not.
    bool Store(const EventRecord& event, const WritePlace* place, QString* error);
    void SyncDayFiles() override;
    bool WriteLine(const QString& date, const QByteArray& line, const WritePlace* place,
                   QString* error);
    bool WriteRow(const EventRecord& event, const WritePlace* place, QString* error);
    void Remember(const QStringList& row);
    void Outage(const QString& reason, const QString& date);

    SiteLink& site_;
    int holds_ = 0;
    std::unique_ptr<QFile> held_;  // the day file of heldDate_, open while held
    QString heldDate_;
    HistoryQueue queue_;
    bool outage_ = false;
    bool earlierOutage_ = false;  // an earlier run left events waiting
    int waitedStored_ = 0;        // this outage's events stored after they waited
    std::vector<SystemEventText> notices_;
    QStringList unsynced_;  // day files written since they were last flushed to the disk
    // The rows this history put into the table lately, and how often each: a row noted with
    // as many like it as the table then held is in when the table holds one more.
    std::deque<QStringList> recentRows_;
    QHash<QStringList, int> recentCount_;
};

}  // namespace engine
