/*
 * Finds a user's row by ID through a hash kept between calls, checking a hit against the table
 * before it is returned.
 */
#include "engine/user_lookup.h"

#include <QHash>
#include <algorithm>

#include "data/user_table.h"

namespace engine {

namespace {

struct Index {
    QHash<QString, int> first;
    int count = -1;
    const QString* data = nullptr;
};

// Entry 0 is not a user, so a column of 101 entries holds at most 100; an empty one gives -1 and
// the loops do not run.
int Count(const users::UserTable& t) {
    return std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
}

void Rebuild(Index& index, const users::UserTable& t) {
    index.first.clear();
    index.count = Count(t);
    index.data = t.UserID.data();
    // Going downwards lets the lowest row win a repeated ID: with rows 3 and 9 alike, 9 goes in
    // first and 3 replaces it.
    for (int i = index.count; i >= 1; --i) index.first.insert(t.UserID[i], i);
}

}  // namespace

int FindUser(const QString& id) {
    static Index index;
    const users::UserTable& t = users::Users();
    const int count = Count(t);
    if (index.count != count || index.data != t.UserID.data()) Rebuild(index, t);
    const auto it = index.first.constFind(id);
    if (it != index.first.constEnd() && *it <= count && t.UserID[*it] == id) return *it;
    // Users edited in place since the index was built: the scan is right, and refreshes it.
    for (int i = 1; i <= count; ++i) {
        if (t.UserID[i] == id) {
            Rebuild(index, t);
            return i;
        }
    }
    return 0;
}

}  // namespace engine
