#include "data/user_lookup.h"

#include <algorithm>
#include <mutex>
#include <span>

#include "config/mod_generalfun.h"
#include "data/user_table.h"

namespace members {

namespace {

int Count(const UserTable& t) {
    return std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
}

}  // namespace

UserIndex::UserIndex() : UserIndex(Users()) {}

UserIndex::UserIndex(const UserTable& table) {
    const int count = Count(table);
    first_.reserve(std::max(count, 0));
    // From the bottom up, so that the first of equal IDs is the one kept.
    for (int i = count; i >= 1; --i) first_.insert(table.UserID[i], i);
}

int FindUser(const QString& userID) {
    // The index of the table as last seen, with what tells a replaced or resized table.
    static std::mutex lock;
    static UserIndex index{UserTable{}};
    static int indexed_count = -1;
    static const QString* indexed_data = nullptr;

    const std::lock_guard<std::mutex> hold(lock);
    const UserTable& t = Users();
    const int count = Count(t);
    const auto rebuild = [&] {
        index = UserIndex(t);
        indexed_count = count;
        indexed_data = t.UserID.data();
    };
    if (indexed_count != count || indexed_data != t.UserID.data()) rebuild();
    if (const int i = index.Find(userID); i != 0 && t.UserID[i] == userID) return i;
    if (count < 1) return 0;
    // Users edited in place since the index was made: the scan is right, and refreshes it.
    const int i = Mod_GeneralFun::fnc_FindUserIndex(
        std::span<const QString>(t.UserID).subspan(1, static_cast<size_t>(count)), userID);
    if (i != 0) rebuild();
    return i;
}

}  // namespace members
