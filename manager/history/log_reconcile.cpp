/*
 * Adds records from a controller's log to the history where they are not there yet. Reconcile
 * checks the date and time, lets Load collect the keys of that day, and calls Write only when the
 * record's own key is not among them. The home of the history is the table or the day files,
 * chosen once at construction. Loaded days stay in days_, so records that others add to a day
 * after it was loaded are not seen by this object.
 */
#include "history/log_reconcile.h"

#include <QDate>
#include <QTime>

#include "config/event_record.h"
#include "config/setup_config.h"
#include "engine/event_history.h"
#include "engine/history_reader.h"

namespace history {

namespace {

// Keeps neighbouring parts of a key apart: without it "1" + "23" and "12" + "3" would give the
// same key.
QChar Separator() {
    return QChar(0x1f);
}

}  // namespace

// table_copy_ can be set only when the day files are the home, so a record is never inserted into
// the table twice.
HistoryReconciler::HistoryReconciler(const QString& place)
    : place_(place),
      table_(Setup().DatabaseType != 0),
      table_copy_(Setup().DatabaseType == 0 && Setup().VORKELHistory != 0) {}

// In the table a record is the date, time and user, whatever the controller; a day file holds
// the controller too, as the writer cleaned it.
QString HistoryReconciler::Key(const LogRow& row) const {
    // The parts and their order must match what Load builds for the same home; otherwise a stored
    // record is not recognised and is written again.
    if (table_) return row.date + Separator() + row.time + Separator() + row.user_id;
    return row.date + Separator() + row.time + Separator() + engine::CleanHistoryField(place_) +
           Separator() + engine::CleanHistoryField(row.user_id);
}

// Returns the keys of one day, reading the history only at the first request. The reference points
// into days_, so callers use it before loading another date.
const HistoryReconciler::Day& HistoryReconciler::Load(const QString& date) {
    if (auto it = days_.constFind(date); it != days_.constEnd()) return *it;
    // The entry is made before the reading, so a failure is kept as well: later records of that
    // date fail with the same error without a new read.
    Day& day = days_[date];
    const QDate d = QDate::fromString(date, Qt::ISODate);
    if (table_) {
        QString error;
        // Asks for a single day, without a filter; the event name takes no part in the key, here
        // or in the day file.
        const bool ok = engine::QueryHistoryRows(
            d, d, {},
            [&](const engine::HistoryFields& row) {
                const engine::HistoryDecoder text(row);
                day.keys.insert(text(row.field[engine::kHistDate]) + Separator() +
                                text(row.field[engine::kHistTime]) + Separator() +
                                text(row.field[engine::kHistUserID]));
                return true;
            },
            &error);
        if (!ok) day.error = QStringLiteral("History not read: ") + error;
        return day;
    }
    const engine::DayFileRead read =
        engine::ReadHistoryFile(d, [&](const engine::HistoryFields& line) {
            // A line too short to name the event is passed over alone.
            if (line.count < 6) return;
            const engine::HistoryDecoder text(line);
            day.keys.insert(text(line.field[engine::kHistDate]) + Separator() +
                            text(line.field[engine::kHistTime]) + Separator() +
                            text(line.field[engine::kHistPlace]) + Separator() +
                            text(line.field[engine::kHistUserID]));
        });
    // Any other answer sets no error. If no lines were read, the key set is empty and the day's
    // records count as missing.
    if (read == engine::DayFileRead::Unreadable)
        day.error = QStringLiteral("cannot read ") + engine::DayFilePath(date);
    return day;
}

// in_home tells whether the home took the record, the return value whether every write succeeded.
// When the day file is appended but the table copy fails, in_home is true and the result false.
bool HistoryReconciler::Write(const LogRow& row, QString& reason, bool& in_home) {
    EventRecord e;
    e.EventDate = row.date;
    e.EventTime = row.time;
    e.EventType = QStringLiteral("ACC");
    e.EventPlace = place_;
    // ReadLastAccess looks for this same name, so the added records count there as accesses.
    e.EventName = QStringLiteral("Granted");
    e.EventUserID = row.user_id;
    e.EventUserName = row.user_name;
    e.EventUserDept = row.department;
    e.EventDoorMode = e.EventDoorState = e.EventDesc = QStringLiteral("----");
    e.EventFunKeyName = row.function_key;
    in_home = table_ ? engine::InsertHistoryRow(e, &reason) : engine::AppendDayFile(e, &reason);
    if (!in_home) return false;
    return !table_copy_ || engine::InsertHistoryRow(e, &reason);
}

// Present means nothing was written, Written that every write succeeded; with Failed, reason says
// why.
HistoryReconciler::Outcome HistoryReconciler::Reconcile(const LogRow& row, QString& reason) {
    // A date the controller got wrong names no day of the history.
    if (!QDate::fromString(row.date, Qt::ISODate).isValid() ||
        !QTime::fromString(row.time, QStringLiteral("HH:mm:ss")).isValid()) {
        // Examples are 2024-02-30 or 25:00:00.
        reason = QStringLiteral("impossible date or time");
        return Outcome::Failed;
    }
    const Day& day = Load(row.date);
    if (!day.error.isEmpty()) {
        reason = day.error;
        return Outcome::Failed;
    }
    const QString key = Key(row);
    if (day.keys.contains(key)) return Outcome::Present;
    bool in_home = false;
    const bool written = Write(row, reason, in_home);
    // Depends on in_home, not on written: a record already in the day file must not be appended
    // again when only its copy failed. A record repeated in the log is also found Present the
    // second time.
    if (in_home) days_[row.date].keys.insert(key);
    return written ? Outcome::Written : Outcome::Failed;
}

}  // namespace history
