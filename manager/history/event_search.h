// The event search over the history: the filters of the search window applied to the day files
// or to the table History, the passing events as list rows.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace history {

// A search lists at most this many rows; later passing events are dropped.
inline constexpr int32_t kSearchRowCap = 30001;

// What the five filter lists let through: every value when `all...` is set, else only the
// ticked ones (none ticked: nothing). Values are as the user table, the controller table and
// the settings hold them.
struct EventSearchFilter {
    bool all_types = true;
    QStringList event_names;  // EventName values of the ticked event types
    bool all_users = true;
    std::vector<int> users;  // user-table indexes
    bool all_places = true;
    QStringList places;
    bool all_departments = true;
    QStringList departments;
    bool all_function_keys = true;
    QStringList function_keys;  // the ticked keys' names
    // Minutes of the day, both included; seconds do not count.
    int start_minute = 0;
    int end_minute = 23 * 60 + 59;
};

// The event names that item 1 to 8 of the event-type list matches (8: the system messages).
QStringList EventTypeNames(int item);

// The list's columns: type, date and time, controller, event, ID, user name, department,
// access mode, state, F-key, description.
inline constexpr int kSearchColumns = 11;

struct EventSearchResult {
    std::vector<QStringList> rows;
    // Rows listed, at most kSearchRowCap.
    int32_t found = 0;
    // Day-file lines of neither 12 nor 13 fields, passed over.
    int32_t skipped_lines = 0;
    // The table could not be read; the rows before the failure stay.
    bool failed = false;
    QString error;
};

// The events of the days `start` to `end` that pass the filter, from the day files when
// DatabaseType is 0, else from History. `day_done` is called after each day file.
EventSearchResult SearchEvents(const QDate& start, const QDate& end,
                               const EventSearchFilter& filter,
                               const std::function<void()>& day_done = {});

}  // namespace history
