// A small site for the in/out tests: two buildings, six users and three days of events,
// written by the program's own history writer as day files or as History rows.
#pragma once

#include <QDate>
#include <QSqlQuery>
#include <vector>

#include "config/mod_userinoutinifile.h"
#include "data/mod_database.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "monitor/inout_state.h"

namespace inouttest {

inline const QDate kToday(2024, 3, 7);

// Building 1 with department 1 and its room 1; building 2 with no department. Building 2's IN
// reader overlaps department (1, 1)'s, which comes first; department (1, 2) lies outside the
// counts.
inline void Configure(InOutConfig& c) {
    c = {};
    auto place = [](const char* name, const char* in, const char* in_key, const char* out,
                    const char* out_key) {
        return InOutPlace{name, in, in_key, out, out_key};
    };
    c.BuildingCount = 2;
    c.DeptCount[1] = 1;
    c.RoomCount[1][1] = 1;
    c.Building[1] = place("North", "Gate-A", "All", "Gate-B", "All");
    c.Dept[1][1] = place("Lab", "Door-1", "F1", "Door-2", "All");
    c.Room[1][1][1] = place("Clean", "Door-3", "All", "Door-4", "All");
    c.Dept[1][2] = place("Hidden", "Gate-X", "All", "None", "All");
    c.Building[2] = place("South", "Door-1", "All", "None", "All");
}

inline void AddUsers(int n) {
    members::UserTable& t = members::Users();
    t = {};
    t.Reserve(n);
    t.UserTableCount = static_cast<int16_t>(n);
    for (int i = 1; i <= n; ++i) {
        t.UserID[i] = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
        t.DisplayName[i] = QStringLiteral("User %1").arg(i);
        t.Department[i] = QStringLiteral("Dept %1").arg(i);
    }
}

inline EventRecord Event(int days_ago, const char* time, const char* place, const char* user,
                         const char* fkey, const char* name = "Granted") {
    return {"ACC",     kToday.addDays(-days_ago).toString("yyyy-MM-dd"),
            time,      place,
            name,      user,
            "Someone", "Dept",
            "[Card]",  "Close",
            fkey,      "by CD"};
}

// In time order within each day, as the program writes them.
inline std::vector<EventRecord> ThreeDays() {
    return {
        Event(2, "08:00:00", "Gate-A", "00000001", "F1"),
        Event(2, "08:00:01", "Gate-A", "00000002", "F1"),
        Event(2, "09:00:00", "Door-1", "00000003", "F1"),  // department wins
        Event(2, "09:00:01", "Door-1", "00000004", "F2"),  // only building 2 takes F2
        Event(1, "10:00:00", "Door-2", "00000002", "F1"),
        Event(1, "10:00:01", "Door-3", "00000005", "F9"),
        Event(1, "10:00:02", "Gate-X", "00000006", "F1"),  // outside the counts
        Event(1, "11:00:00", "Gate-B", "00000003", "F1", "Denied"),
        Event(1, "11:00:01", "Gate-A", "99999999", "F1"),  // no such user
        Event(1, "18:00:00", "Gate-B", "00000001", "F1"),
        Event(0, "07:00:00", "None", "00000004", "All"),  // "None" readers are off
        Event(0, "12:00:00", "Gate-A", "00000006", "F3"),
    };
}

enum class Written { DayFiles, Table };

inline void Write(Written how) {
    engine::EventHistory history;
    for (const EventRecord& e : ThreeDays()) {
        if (how == Written::Table)
            history.EventHistory_Save_DB(e);
        else
            history.History_Save(e);
    }
}

// What the three days leave, per user 1 to 6: building, department, room, direction, event.
struct UserState {
    int bldg, dept, room, inout;
    QString last;
};
inline std::vector<UserState> Expected() {
    auto day = [](int ago) { return kToday.addDays(-ago).toString("yyyy-MM-dd") + "  "; };
    return {{1, 0, 0, 2, day(1) + "18:00:00"}, {1, 1, 0, 2, day(1) + "10:00:00"},
            {1, 1, 0, 1, day(2) + "09:00:00"}, {2, 0, 0, 1, day(2) + "09:00:01"},
            {1, 1, 1, 1, day(1) + "10:00:01"}, {1, 0, 0, 1, day(0) + "12:00:00"}};
}

inline std::vector<UserState> StateOf(const monitor::InOutUsers& u) {
    std::vector<UserState> out;
    for (int i = 1; i <= u.Count(); ++i) {
        const auto k = static_cast<size_t>(i);
        out.push_back(
            {u.UserBldg[k], u.UserDept[k], u.UserRoom[k], u.UserInOut[k], u.UserLastEvent(i)});
    }
    return out;
}

inline bool operator==(const UserState& a, const UserState& b) {
    return a.bldg == b.bldg && a.dept == b.dept && a.room == b.room && a.inout == b.inout &&
           a.last == b.last;
}

inline void PrintTo(const UserState& s, std::ostream* os) {
    *os << "{" << s.bldg << "," << s.dept << "," << s.room << "," << s.inout << ",\""
        << s.last.toStdString() << "\"}";
}

}  // namespace inouttest
