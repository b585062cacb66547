// The granted events of one report day through the engine's one history reader.
#include "attendance/granted_history.h"

#include <QStringLiteral>

#include "engine/event_history.h"

namespace attendance {

namespace {

constexpr QByteArrayView kGranted = "Granted";

}  // namespace

// A missing file leaves `ok` true and only clears `found`; an unreadable one clears `ok` and puts
// the file's path into the error.
DayRead GrantedHistory::ReadDayFile(const QDate& day, const engine::HistorySink& sink) {
    DayRead result;
    const engine::DayFileRead read =
        engine::ReadHistoryFile(day, [&](const engine::HistoryFields& line) {
            if (line.line.isEmpty()) return;  // a blank line holds no event to lose
            // The count is tested before the name is read, so a short line is counted as skipped
            // whatever its event. A complete line of another event is dropped without being
            // counted.
            if (line.count < 11)
                ++result.skipped;
            else if (line.field[engine::kHistName] == kGranted)
                sink(line);
        });
    if (read == engine::DayFileRead::Missing) result.found = false;
    if (read == engine::DayFileRead::Unreadable) {
        result.ok = false;
        result.error = engine::DayFilePath(day.toString(QStringLiteral("yyyy-MM-dd"))) +
                       QStringLiteral(": cannot be read");
    }
    return result;
}

DayRead GrantedHistory::Read(const QDate& day, const engine::HistorySink& sink) {
    // The table branch sets only `ok` and `error`: `found` stays true and `skipped` stays 0.
    if (database_type_ == 0) return ReadDayFile(day, sink);
    DayRead result;
    result.ok = engine::QueryHistory(day, day, QStringLiteral("Granted"), sink, &result.error);
    return result;
}

}  // namespace attendance
