// The masters who can log in, from the user table in memory and from the rows of Member as
// stored. Without one the login lets everybody in as "Master", so once a master can log in, the
// table's writers (fnc_WriteUser, fnc_DeleteUser, ReplaceAllMembers, DeleteMemberRows,
// SetUserClass) keep the last such master whoever asks, checked against the stored rows inside
// the write's own transaction: another program copy may have changed them.
#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace members {

struct UserTable;

// True when a UserClass, read as a whole number, is 128 or more.
bool IsMasterClass(const QString& user_class);

// A login ID the login takes: not empty, not blanks alone, not "None".
bool HasLoginID(const QString& login_id);

// A master class with a login ID and a stored password: somebody who can log in as Master.
bool CanLogInAsMaster(const QString& user_class, const QString& login_id, const QString& password);
bool CanLogInAsMaster(const UserTable& t, int index);

// True when a user other than `except` (0: none excepted) of the table can log in as Master. The
// login asks Member instead (login_check.h): another program copy may have changed it.
bool HasLoginMaster(const UserTable& t, int except = 0);

// True when the user at `index` (1 to UserTableCount) is the only user who can log in as Master.
bool IsLastLoginMaster(const UserTable& t, int index);
bool IsLastLoginMaster(int index);  // of the program's table

// Gives user `index` the class, unless that leaves the table without a master who can log in;
// false then, and the user keeps the class it has.
bool SetUserClass(UserTable& t, int index, const QString& user_class);

// A row of Member whose user can log in as Master (a Null CardID as a null text).
struct StoredLoginMaster {
    QString userID, cardID;
    bool retired = false;
};

// What a write to Member can do to the masters who can log in.
enum class MemberWrite {
    KeepsMasters,    // adds rows, or stores a master who can log in: removes none
    MayRemoveMaster  // deletes rows, or stores a user who cannot log in as Master
};

// Starts a transaction on `db` for a write to Member. For a write that may remove a master, the
// rows that may hold one cannot change under it until it ends: SQLite takes its write lock at
// once, another database locks those rows (and only those). So of two program copies each taking
// "the other" last master, the second waits and then sees what the first stored.
bool BeginMemberWrite(QSqlDatabase& db, MemberWrite write, QString& error);
// Inside a write begun as KeepsMasters that turns out to remove a master: takes the lock a
// MayRemoveMaster write begins with (rolling the transaction back when it cannot).
bool LockMaybeMasters(QSqlDatabase& db, QString& error);

// The rows of Member whose user can log in as Master, as stored now.
bool StoredLoginMasters(QSqlDatabase& db, std::vector<StoredLoginMaster>& masters, QString& error);

// True when one of the masters has a UserID other than those given.
bool HasOtherLoginMaster(const std::vector<StoredLoginMaster>& masters, const QStringList& userIDs);

// True when Member holds a master who can log in under userID and none under another UserID. For a
// check before work that a refused delete must not follow; a read that fails is false here, and
// the delete's own check inside its transaction decides.
bool IsStoredLastLoginMaster(QSqlDatabase& db, const QString& userID);

// True when the RetiredDay (a date, perhaps with a time after it) lies before `today`; a text
// that is no date retires nobody.
bool IsRetired(const QString& retired_day, const QDate& today);

// What a refused removal or change of the last master says.
QString LastMasterDeleteText();
QString LastMasterChangeText();
// What a path that stores a master says when no master can log in yet.
QString NoLoginMasterText();
// A path that took the rest of a change and kept the master: "user 00000001 kept as Master ...".
QString LastMasterKeptText(const QString& user_id);

}  // namespace members
