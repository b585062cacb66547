#include "engine/event_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "config/error_log.h"
#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "engine/history_columns.h"
#include "engine/path_component.h"
#include "engine/record_time.h"
#include "platform/fd_io.h"
#include "platform/regular_file.h"

namespace engine {

namespace {

QString HistoryFolder() {
    return ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("History"));
}

// Whether the file ends inside a line: a power loss or a full disk cut its last write short.
bool EndsInsideALine(const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly) || file.size() == 0 ||
        !file.seek(file.size() - 1))
        return false;
    char last = 0;
    return file.getChar(&last) && last != '\n';
}

// Unbuffered: each write goes to the file at once, without a buffer made for it. A cut last
// line is ended first, so that the next line does not run on from it and get lost with it
// (readers skip the cut line on its own).
bool OpenForAppend(QFile& file, QString* error = nullptr) {
    constexpr auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    const QString path = file.fileName();
    const bool cut = EndsInsideALine(path);
    // The folder is made at start-up; one removed since is made again.
    if (!OpenRegularFile(file, mode, error) &&
        !(QDir().mkpath(QFileInfo(path).path()) && OpenRegularFile(file, mode, error)))
        return false;
    if (cut && file.write("\r\n", 2) != 2) {
        file.close();
        return false;
    }
    return true;
}

bool Append(const QString& path, const QByteArray& line) {
    QFile file(path);
    return OpenForAppend(file) && file.write(line) == line.size();
}

// Whether the whole line stands at offset: the write an end of the program interrupted before
// its record was marked stored got there. A cut line is written again.
bool HoldsLineAt(const QString& path, int64_t offset, const QByteArray& line) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly) || !file.seek(offset)) return false;
    return file.read(line.size()) == line;
}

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

QString CleanHistoryField(const QString& field) {
    // Most fields hold none of these: they go out shared, without a copy made to look at them.
    const auto breaksLine = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) ||
               c == QChar(0x85) || c == u',';
    };
    if (std::none_of(field.cbegin(), field.cend(), breaksLine)) return field;
    QString clean = field;
    clean.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : clean) {
        if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QChar(0x85))
            c = u' ';
        else if (c == u',')
            c = u';';
    }
    return clean;
}

QByteArray HistoryLine(const EventRecord& event) {
    // Built in one buffer: a run writes a line per event.
    QString line;
    line.reserve(256);
    line += u'"';
    for (const HistoryColumn& c : kHistoryColumns) {
        if (c.field != kHistType) line += u',';
        line += CleanHistoryField(event.*c.text);
    }
    line += QStringLiteral("\"\r\n");
    return line.toUtf8();
}

QString DayFilePath(const QString& event_date) {
    return ProgramFolder::Join(HistoryFolder(),
                               CleanPathComponent(u'H' + event_date + QStringLiteral(".TXT")));
}

QString GrantedFilePath() {
    return ProgramFolder::Join(HistoryFolder(), QStringLiteral("HGrantedAccess.TXT"));
}

bool AppendDayFile(const EventRecord& event, QString* error) {
    const QString path = DayFilePath(event.EventDate);
    if (Append(path, HistoryLine(event))) return true;
    if (error) *error = QStringLiteral("cannot write ") + path;
    return false;
}

bool InsertHistoryRow(const EventRecord& event, QString* error) {
    if (!Mod_Database::IsOpen()) {
        if (error) *error = Mod_Database::NotOpenDescription();
        return false;
    }
    QSqlQuery query(Mod_Database::MainConnection());
    static const QString insert = HistoryInsert();
    query.prepare(insert);
    for (const QString& field : HistoryTexts(event)) query.addBindValue(field);
    if (query.exec()) return true;
    if (error) *error = query.lastError().text();
    return false;
}

void EventHistory::History_Save(const EventRecord& event, const JournalPlace* place) {
    // Such a record would be filed under a name that is no date, or under a day it is not of.
    if (!IsRecordMoment(event.EventDate, event.EventTime)) {
        mdl_function::fnc_ErrorLog(
            {0,
             QStringLiteral("not stored in the history, its date or time is no moment: ") +
                 QString::fromUtf8(HistoryLine(event)).trimmed(),
             QStringLiteral("Portora_DUZE")},
            QStringLiteral("F_MainScreen - History_Save_err"));
        return;
    }
    // Within a day the events are stored in the order they came: none overtakes one that
    // waits. Another day's do not wait for it.
    if (queue_.Waits(event.EventDate)) {
        queue_.Add(event, place);
        return;
    }
    QString error;
    if (Write(event, place, &error)) return;
    queue_.Add(event, place);
    Outage(error, event.EventDate);
}

bool EventHistory::EventHistory_Save_DB(const EventRecord& event) {
    QString description;
    if (InsertHistoryRow(event, &description)) return true;
    Outage(description, event.EventDate);
    return false;
}

bool EventHistory::Write(const EventRecord& event, const WritePlace* place, QString* error) {
    if (Setup().DatabaseType != 0) {
        if (!WriteRow(event, place, error)) return false;
    } else {
        const QString path = DayFilePath(event.EventDate);
        const QByteArray line = HistoryLine(event);
        const std::optional<JournalNote> note = place ? place->Found() : std::nullopt;
        // An end of the program between this record's line and its mark: the line is there.
        const bool written = note && note->alike != kInWaitingSpool && note->offset >= 0 &&
                             HoldsLineAt(path, note->offset, line);
        if (!written && !AppendLine(event.EventDate, line, place, error)) return false;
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
        if (place) place->Writing(-1, recentCount_.value(row));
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

bool EventHistory::AppendLine(const QString& date, const QByteArray& line, const WritePlace* place,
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
    if (open && place) place->Writing(file->size(), 0);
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
    const HistoryQueue::Retried r = queue_.Retry();
    waitedStored_ += r.written;
    // What an earlier run left waiting, and still cannot be written, is told as this run's.
    if (!r.all && !outage_ && !r.error.isEmpty()) Outage(r.error, r.held.value(0));
    if (!r.all || !outage_) return r.all;
    outage_ = false;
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
    Append(GrantedFilePath(), HistoryLine(event));
}

EventHistory::DayFileHold::~DayFileHold() {
    if (--history_.holds_ == 0) history_.held_.reset();
}

}  // namespace engine
