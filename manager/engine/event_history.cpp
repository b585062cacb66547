#include "engine/event_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "config/error_log.h"
#include "config/message_box.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "engine/history_columns.h"
#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace engine {

namespace {

constexpr std::chrono::milliseconds kRetrySlice{40};
// Far more rows than come between two records a terminal gives the same second.
constexpr size_t kRecentRows = 4096;

// How many rows of History hold these twelve texts (a null and an empty text alike); none when
// the table cannot be read.
std::optional<int> RowsLike(const QStringList& row, QString* error) {
    if (!Mod_Database::IsOpen()) {
        if (error) *error = Mod_Database::NotOpenDescription();
        return std::nullopt;
    }
    QStringList names;
    for (const HistoryColumn& c : kHistoryColumns) names << QLatin1String(c.name);
    QSqlQuery query(Mod_Database::MainConnection());
    query.prepare(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM History WHERE EventDate = ? AND EventTime = ?"));
    query.addBindValue(row[kHistDate]);
    query.addBindValue(row[kHistTime]);
    if (!query.exec()) {
        if (error) *error = query.lastError().text();
        return std::nullopt;
    }
    int alike = 0;
    while (query.next()) {
        int c = 0;
        while (c < kHistFields && query.value(c).toString() == row[c]) ++c;
        if (c == kHistFields) ++alike;
    }
    return alike;
}

}  // namespace

void EventHistory::History_Save(const EventRecord& event, const JournalPlace* place) {
    // Checked before it can wait, so that a date that is no file name never names a spool;
    // what waited is checked again as it is written.
    if (!Storable(event)) return;
    // Within a day the events are stored in the order they came: none overtakes one that
    // waits. Another day's do not wait for it.
    if (queue_.Waits(event.EventDate)) {
        queue_.Add(event, place);
        return;
    }
    QString error;
    if (Store(event, place, &error)) return;
    queue_.Add(event, place);
    Outage(error, event.EventDate);
}

bool EventHistory::EventHistory_Save_DB(const EventRecord& event) {
    QString description;
    if (InsertHistoryRow(event, &description)) return true;
    Outage(description, event.EventDate);
    return false;
}

Stored EventHistory::Write(const EventRecord& event, const WritePlace* place, QString* error) {
    // What waited is checked as it is written: a spool is read back as warily as outside input.
    if (!Storable(event)) return Stored::Refused;
    return Store(event, place, error) ? Stored::Written : Stored::Failed;
}

bool EventHistory::Store(const EventRecord& event, const WritePlace* place, QString* error) {
    if (Setup().DatabaseType != 0) {
        if (!WriteRow(event, place, error)) return false;
    } else {
        const QString path = DayFilePath(event.EventDate);
        const QByteArray line = HistoryLine(event);
        const std::optional<JournalNote> note = place ? place->Found() : std::nullopt;
        // An end of the program between this record's line and its mark: the line is there.
        const bool written = note && note->alike != kInWaitingSpool && note->offset >= 0 &&
                             HoldsLineAt(path, note->offset, line);
        if (!written && !WriteLine(event.EventDate, line, place, error)) return false;
        if (!unsynced_.contains(path)) unsynced_ << path;
    }
    if (InterOn(Setup(), 7) && event.EventType == QLatin1String("ACC"))
        site_.fnc_quenbydoor_event(event);
    return true;
}

bool EventHistory::WriteRow(const EventRecord& event, const WritePlace* place, QString* error) {
    const QStringList row = HistoryTexts(event);
    // An end of the program between this record's insert and its mark: the row is there when
    // the table holds more like it than were noted before it.
    bool written = false;
    const std::optional<JournalNote> note = place ? place->Found() : std::nullopt;
    if (note && note->offset < 0 && note->alike >= 0) {
        const std::optional<int> alike = RowsLike(row, error);
        if (!alike) return false;
        written = *alike > note->alike;
    }
    if (!written) {
        if (place && !place->Writing(-1, recentCount_.value(row), error)) return false;
        if (!InsertHistoryRow(event, error)) return false;
    }
    Remember(row);
    return true;
}

void EventHistory::Remember(const QStringList& row) {
    ++recentCount_[row];
    recentRows_.push_back(row);
    if (recentRows_.size() <= kRecentRows) return;
    const auto gone = recentCount_.find(recentRows_.front());
    if (--*gone == 0) recentCount_.erase(gone);
    recentRows_.pop_front();
}

bool EventHistory::WriteLine(const QString& date, const QByteArray& line, const WritePlace* place,
                             QString* error) {
    std::optional<QFile> own;
    QFile* file = nullptr;
    if (holds_ > 0) {
        if (!held_ || heldDate_ != date) {
            held_ = std::make_unique<QFile>(DayFilePath(date));
            heldDate_ = date;
        }
        file = held_.get();
    } else {
        file = &own.emplace(DayFilePath(date));
    }
    QString reason;
    const bool open = file->isOpen() || OpenForAppend(*file, &reason);
    if (open && place && !place->Writing(file->size(), 0, error)) return false;
    // Written on the descriptor, so that a refusal is told in the system's words.
    if (open && platform::WriteAll(file->handle(), line.constData(), size_t(line.size())))
        return true;
    if (open) reason = QString::fromLocal8Bit(std::strerror(errno));
    if (error)
        *error =
            QStringLiteral("cannot write ") + DayFilePath(date) + QStringLiteral(": ") + reason;
    // Opened again for the next event, as without a hold.
    if (file == held_.get()) held_.reset();
    return false;
}

void EventHistory::Outage(const QString& reason, const QString& date) {
    if (outage_) {
        // Named once, when its day begins to wait.
        mdl_function::fnc_ErrorLog(
            {0, reason + QStringLiteral(" | the events of ") + date + QStringLiteral(" wait too"),
             QStringLiteral("Portora_DUZE")},
            QStringLiteral("F_MainScreen - EventHistory_Save_err"));
        return;
    }
    outage_ = true;
    waitedStored_ = 0;
    const QString told =
        reason + QStringLiteral(" | the history cannot be written; its events wait until it can");
    mdl_function::fnc_ErrorLog({0, told, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainScreen - EventHistory_Save_err"));
    notices_.push_back({.place = QStringLiteral("HOST-PC"),
                        .name = QStringLiteral("History Error"),
                        .desc = told});
    // The polling goes on while the box is shown.
    if (Setup().DatabaseType != 0)
        ShowNotice(QStringLiteral("[ERROR] Write History DataBase error message:") + reason,
                   QStringLiteral("ERROR"));
}

bool EventHistory::Retry() {
    if (!queue_.Waiting()) return true;
    const DayFileHold hold(*this);
    // A long backlog is written a slice at each call, so that the window is painted between.
    const HistoryQueue::Retried r = queue_.Retry(false, HistoryQueue::Clock::now() + kRetrySlice);
    waitedStored_ += r.written;
    // The outage an earlier run opened ends when what it left is stored.
    if (queue_.TakeEarlierOutage()) earlierOutage_ = true;
    // What an earlier run left waiting, and still cannot be written, is told as this run's.
    if (!r.all && !outage_ && !r.error.isEmpty()) Outage(r.error, r.held.value(0));
    if (!r.all || !(outage_ || earlierOutage_)) return r.all;
    outage_ = earlierOutage_ = false;
    const QString told =
        QStringLiteral("the history is written again: %1 events that waited are stored")
            .arg(waitedStored_);
    mdl_function::fnc_ErrorLog({0, told, QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainScreen - EventHistory_Save_err"));
    notices_.push_back({.place = QStringLiteral("HOST-PC"),
                        .name = QStringLiteral("History Restored"),
                        .desc = told});
    return true;
}

void EventHistory::Routed(const JournalPlace& place) {
    if (place.entry.Empty() || queue_.Holds(place)) return;
    place.entry.RecordStored(place.index);
}

void EventHistory::EntryRouted(const JournalEntry& entry) {
    if (entry.Empty()) return;
    if (queue_.Holds(entry)) {
        queue_.RemoveWhenWritten(entry);
        return;
    }
    SyncDayFiles();
    queue_.SyncSpools();
    entry.Remove();
}

void EventHistory::SyncDayFiles() {
    // A day file's lines reach the disk before the entry that holds their records goes.
    for (const QString& path : std::as_const(unsynced_)) {
        if (held_ && held_->isOpen() && path == DayFilePath(heldDate_)) {
            ::fdatasync(held_->handle());
            continue;
        }
        const int fd = platform::OpenRegularFile(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::close(fd);
    }
    unsynced_.clear();
}

void EventHistory::HistoryGranted_Save(const EventRecord& event) {
    AppendLine(GrantedFilePath(), HistoryLine(event));
}

EventHistory::DayFileHold::~DayFileHold() {
    if (--history_.holds_ == 0) history_.held_.reset();
}

}  // namespace engine
