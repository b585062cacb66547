/*
 * Collects granted events into report rows from one of two sources, the table History or the day
 * files. A single Search object takes the events one at a time, so both sources share the same
 * filter tests, row cap and row layout. Its tests work on the raw time bytes first and decode text
 * only for events inside the daily window; the user lookup waits until place and department have
 * passed. A failed read sets the error but keeps the rows gathered before it.
 */
#include "attendance/access_report.h"

#include <optional>

#include "attendance/user_time_shift.h"
#include "config/mod_languagetable.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "engine/history_reader.h"

namespace attendance {

namespace {

using engine::HistoryFields;

// Reads two bytes without a bounds check, so the caller must know that both exist. With max 23,
// "23" gives 2 * 10 + 3 = 23 and passes, while "24" fails.
bool Digits(QByteArrayView t, qsizetype at, int max) {
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    return (a - '0') * 10 + (b - '0') <= max;
}

// "HH:NN:SS" and nothing else: a looser time would give the window a minute it does not have.
bool IsEventTime(QByteArrayView t) {
    // The size test has to stay first: it makes the fixed positions after it valid to read.
    return t.size() == 8 && t[2] == ':' && t[5] == ':' && Digits(t, 0, 23) && Digits(t, 3, 59) &&
           Digits(t, 6, 59);
}

// Needs a time that IsEventTime has accepted. The seconds are dropped: "08:30:59" gives 8 * 60 +
// 30 = 510.
int Minute(QByteArrayView t) {
    return ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[3] - '0') * 10 + (t[4] - '0');
}

// Keeps references to the filter and the result, so both must outlive it.
class Search {
  public:
    Search(const AccessReportFilter& filter, AccessReportResult& result)
        : filter_(filter), result_(result) {
        // Take dereferences the index under this same condition; change the two together.
        if (!filter.all_shifts || !filter.all_positions) index_.emplace();
    }

    bool Full() const { return static_cast<int>(result_.rows.size()) >= kAccessReportRowCap; }

    // One event of either source; its description is `desc` (the rest of a day-file line).
    void Take(const HistoryFields& e, QByteArrayView desc) {
        // After the cap an event is dropped before its time is looked at, so it no longer adds to
        // `skipped` here.
        if (Full()) return;
        const QByteArrayView time = e.field[engine::kHistTime];
        if (!IsEventTime(time)) {
            ++result_.skipped;
            return;
        }
        const int minute = Minute(time);
        // A window from 510 to 510 lets through 08:30:00 to 08:30:59; a start after the end lets
        // nothing through.
        if (minute < filter_.start_minute || minute > filter_.end_minute) return;
        const engine::HistoryDecoder text(e);
        const QString place = text(e.field[engine::kHistPlace]);
        if (!filter_.all_places && !filter_.places.contains(place)) return;
        const QString dept = text(e.field[engine::kHistUserDept]);
        if (!filter_.all_departments && !filter_.departments.contains(dept)) return;
        const QString id = text(e.field[engine::kHistUserID]);
        if (!filter_.all_shifts || !filter_.all_positions) {
            // A user missing from the table has no shift and no position to match.
            const int user = index_->Find(id);
            if (user == 0) return;
            if (!filter_.all_shifts) {
                const std::vector<QString>& shifts = UserTimeShift();
                // A user number beyond the end of the shift list counts as shift 0, as does a text
                // that is not a number.
                const int shift = user < static_cast<int>(shifts.size())
                                      ? shifts[static_cast<size_t>(user)].toInt()
                                      : 0;
                if (std::find(filter_.shifts.begin(), filter_.shifts.end(), shift) ==
                    filter_.shifts.end())
                    return;
            }
            if (!filter_.all_positions &&
                !filter_.positions.contains(members::Users().Position[static_cast<size_t>(user)]))
                return;
        }
        const QString key = text(e.field[engine::kHistFunKeyName]);
        if (!filter_.all_function_keys && !filter_.function_keys.contains(key)) return;

        // Type and description enclosed in double quotes, from either source: a site's own tools
        // may read the saved list so.
        result_.rows.push_back(
            {u'"' + text(e.field[engine::kHistType]) + u'"',
             text(e.field[engine::kHistDate]) + u' ' + QString::fromLatin1(time), place,
             Mod_LanguageTable::fnc_TranslateEventName(text(e.field[engine::kHistName])), id,
             text(e.field[engine::kHistUserName]), dept, text(e.field[engine::kHistDoorMode]),
             text(e.field[engine::kHistDoorState]), key, u'"' + text(desc) + u'"'});
    }

  private:
    const AccessReportFilter& filter_;
    AccessReportResult& result_;
    std::optional<members::UserIndex> index_;  // made when users are filtered
};

constexpr QByteArrayView kGranted = "Granted";

}  // namespace

AccessReportResult SearchAccessReport(const QDate& start, const QDate& end,
                                      const AccessReportFilter& filter, int database_type,
                                      const std::function<void()>& step) {
    AccessReportResult result;
    // An invalid or reversed range gives an empty result that is not marked as failed.
    if (!start.isValid() || !end.isValid() || end < start) return result;
    Search search(filter, result);
    if (database_type != 0) {
        result.failed = !engine::QueryHistoryRows(
            start, end, {{engine::kHistName, {QString::fromLatin1(kGranted)}}},
            [&](const HistoryFields& row) {
                search.Take(row, row.field[engine::kHistDesc]);
                // False once the cap is reached, as Take would drop further rows anyway.
                return !search.Full();
            },
            &result.error);
        if (step) step();
        return result;
    }
    // The cap is tested between days; within a day the callback returns nothing, so Take itself
    // has to refuse the surplus.
    for (QDate day = start; day <= end && !search.Full(); day = day.addDays(1)) {
        if (step) step();
        const engine::DayFileRead read =
            engine::ReadHistoryFile(day, [&](const HistoryFields& line) {
                // Tested before the field count, so that an empty line is not counted as skipped.
                if (line.count == 1 && line.line.trimmed().isEmpty()) return;  // a blank line
                if (line.count < engine::kHistFields) {
                    ++result.skipped;
                    return;
                }
                // Compared as raw bytes and ahead of Take, so other events with a bad time do not
                // count as skipped.
                if (line.field[engine::kHistName] != kGranted) return;
                // The writer turns commas into ";", so more pieces come from an older writer whose
                // description held commas: it is kept whole.
                search.Take(line, line.rest);
            });
        // Only this outcome ends the search; with any other the loop goes on to the next day.
        if (read == engine::DayFileRead::Unreadable) {
            result.failed = true;
            result.error =
                QStringLiteral("History file %1 could not be read")
                    .arg(engine::DayFilePath(day.toString(QStringLiteral("yyyy-MM-dd"))));
            break;
        }
    }
    return result;
}

}  // namespace attendance
