// The one reader of the event history the writer in event_history.h keeps: the day files'
// lines split into their fields, and the events between two days from the day files or the
// table History.
#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <array>
#include <functional>

namespace engine {

// Positions of the fields in a history line, in the order the writer puts them.
enum HistoryField {
    kHistType,
    kHistDate,
    kHistTime,
    kHistPlace,
    kHistName,
    kHistUserID,
    kHistUserName,
    kHistUserDept,
    kHistDoorMode,
    kHistDoorState,
    kHistFunKeyName,
    kHistDesc,
    kHistFields
};

// The fields of one event as UTF-8 bytes; views into the line, valid during the call that
// hands them out. A field the line lacks is empty.
struct HistoryFields {
    std::array<QByteArrayView, kHistFields> field;
    // The day the event is filed under, "YYYY-MM-DD".
    QByteArrayView day;
};

// Splits one line of a day file (its quotes and line end included or not) at every ",".
// False for a line of fewer than 11 pieces: nothing of it can be trusted.
bool SplitHistoryLine(QByteArrayView line, HistoryFields& out);

using HistorySink = std::function<void(const HistoryFields&)>;

// The lines of one day file whose event name is `event_name` (every line when it is empty), in
// file order, up to the last complete line. False when the file does not exist or cannot be
// read. The day file's name is found without regard to case.
bool ReadHistoryDay(const QDate& day, QByteArrayView event_name, const HistorySink& sink);

// The rows of the table History on the main connection from `first` to `last` (days as the
// writer keeps them), of that event name, ordered by EventDate and EventTime. False when the
// query failed; its description is in `error`.
bool QueryHistory(const QDate& first, const QDate& last, const QString& event_name,
                  const HistorySink& sink, QString* error = nullptr);

}  // namespace engine
