// The one user look-up on the program's user table (fnc_FindUserIndex over UserTable's UserID
// column), through an index, so that a busy controller does not cost a scan of up to 32767
// users per record and a window's read does not cost one per row.
#pragma once

#include <QHash>
#include <QString>

namespace members {

struct UserTable;

// The table's UserIDs as they stand when it is made, for a read during which the table does
// not change.
class UserIndex {
  public:
    UserIndex();  // of the program's table
    explicit UserIndex(const UserTable& table);

    // The first index 1 to UserTableCount whose UserID equals userID exactly (same characters,
    // same case, same length); 0 when none does.
    int Find(const QString& userID) const { return first_.value(userID, 0); }

  private:
    QHash<QString, int> first_;
};

// The same on the program's table as it stands now, edited or replaced since the last call or
// not; only an edit in place that gives an earlier user the ID of a later one leaves the later
// one found until the table's size or storage changes (the editor and the import keep IDs
// apart). Safe from any thread that may read the table.
int FindUser(const QString& userID);

}  // namespace members
