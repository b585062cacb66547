// The access report's search: the granted events of a range of days and a daily window, from
// the day files or the table History, narrowed by controller, department, time shift, position
// and function key, as the report's list rows.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace attendance {

// A search lists at most this many rows; later passing events are dropped.
inline constexpr int kAccessReportRowCap = 30001;
// Type, date and time, controller, event, ID, name, department, door mode, state, F-key,
// description.
inline constexpr int kAccessReportColumns = 11;

// What the five tick lists let through: every value when `all_...` is set, else only the
// ticked ones (none ticked: nothing).
struct AccessReportFilter {
    // Minutes of the day, both included; seconds do not count.
    int start_minute = 0;
    int end_minute = 23 * 60 + 59;
    bool all_places = true;
    QStringList places;
    bool all_departments = true;
    QStringList departments;
    bool all_shifts = true;
    std::vector<int> shifts;  // time-shift numbers 1..10
    bool all_positions = true;
    QStringList positions;
    bool all_function_keys = true;
    QStringList function_keys;  // the ticked keys' names
};

struct AccessReportResult {
    std::vector<QStringList> rows;
    // Events passed over for too few fields or a time that is not "HH:NN:SS".
    int skipped = 0;
    // The history could not be read to the end; the rows are only those before the failure.
    bool failed = false;
    QString error;
};

// `start` to `end` from the day files when `database_type` is 0, else from History. Users are
// looked up in the program's user table and their shifts in UserTimeShift. `step` is called
// once per day file, or once when the table's rows have come back.
AccessReportResult SearchAccessReport(const QDate& start, const QDate& end,
                                      const AccessReportFilter& filter, int database_type,
                                      const std::function<void()>& step = {});

}  // namespace attendance
