// The event history: a line per event in the day file "History/H<date>.TXT" (DatabaseType 0)
// or a row of the table History (1 and 2), and the running file "History/HGrantedAccess.TXT".
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <stdexcept>

#include "config/event_record.h"
#include "data/site_link.h"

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

class EventHistory {
  public:
    explicit EventHistory(SiteLink& site = NoSiteLink()) : site_(site) {}

    // Day file or table, then the site history table for access events when INTER 7 asks.
    // Throws HistoryError when the day file cannot be written.
    void History_Save(const EventRecord& event);
    // One row; a failure is shown once per outage, and every row lost goes to the error log.
    void EventHistory_Save_DB(const EventRecord& event);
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

  private:
    bool AppendHeld(const EventRecord& event, QString* error);

    SiteLink& site_;
    bool database_down_ = false;
    int holds_ = 0;
    std::unique_ptr<QFile> held_;  // the day file of heldDate_, open while held
    QString heldDate_;
};

}  // namespace engine
