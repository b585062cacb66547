// The users of an Excel workbook as rows of Member: read and checked whole first, then written
// in one transaction that replaces every row of Member.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <vector>

#include "data/member_rows.h"

namespace users {

class WorkbookReader;

// Rows 1 to 3 hold headings; users stand one a row from here.
constexpr int kFirstUserRow = 4;
// The count of used rows is 16-bit.
constexpr int kMaxWorkbookRows = 32767;

// One workbook row as it is stored: the 15 columns of Member the import writes.
struct ImportedUser : Mod_Database::NewMember {
    int row = 0;            // worksheet row number
    QString plainPassword;  // the trimmed cell; hashed into Password before the write
};
// Each user in a block of its own: a workbook's users take megabytes, which one block would
// take from fresh memory whenever the heap's free room lies in pieces.
using ImportedUsers = std::deque<ImportedUser>;

struct WorkbookUsers {
    ImportedUsers users;
    int lastRow = 0;    // the number of the worksheet's last used row
    int failedRow = 0;  // the row that failed the check; 0 when none did
    QString failedWhy;  // its column and why: "column 7 (Card ID) ..."
};

// Rows from kFirstUserRow to the last used row (at most kMaxWorkbookRows of them), up to the
// first row whose column 1 or 2 is empty. A row fails when a cell of columns 1 to 15 holds an
// error value, its user ID is not a whole number 1 to 99999999, or repeats an earlier row's, or
// ConvertRow refuses it. The rows are read on several threads, so the reader is used from
// them at once; `row_read` runs on the calling thread after each row, in order. Throws
// std::bad_alloc, on the calling thread, when memory runs out.
WorkbookUsers ReadWorkbookUsers(const WorkbookReader& reader,
                                const std::function<void(int row)>& row_read = {});

// Converts one row's 15 cell texts; false when the user ID is not acceptable, a value is longer
// than the user editor's box for it takes, or the card type does not carry the card number and
// facility code, with the column and the reason in *why when given.
bool ConvertRow(const QStringList& cells, ImportedUser& user, QString* why = nullptr);

// True when the table replaced has a master who can log in and no master of the workbook has a
// login ID and a password: the import would let everybody in as Master. Where no master can log
// in yet, everybody already logs in as Master, and any users are taken.
bool RemovesTheLastLoginMaster(const ImportedUsers& users, bool table_has_login_master);

// How many users HashPasswords hashes: those with a password.
int PasswordsToHash(const ImportedUsers& users);

// Fills Password from plainPassword, on every core: users without one get the value that
// never matches. `hashed` counts the passwords done, for a progress display on another thread;
// a set `stop` ends the work early (false then). False when hashing failed (out of memory).
bool HashPasswords(ImportedUsers& users, std::atomic<int>* hashed = nullptr,
                   const std::atomic<bool>* stop = nullptr);

// In one transaction: every row of Member deleted, one row inserted per user. On failure the
// transaction is rolled back, Member keeps its rows, and `failed_row` names the user's row
// (0 when the failure was not a row's). False then; *refused says when the rows as stored
// would leave no master who can log in and is not retired (ReplaceAllMembers).
bool ReplaceMembers(const ImportedUsers& users, int& failed_row, QString& error,
                    Mod_Database::MasterRefusal* refused = nullptr);

// "[Enroll OK] 0001  UserID: 00000012  NAME: Ann Lee" for the user on `row`.
QString EnrollLine(const ImportedUser& user);

}  // namespace users
