// The user editor's rules apart from its window: which user IDs the controllers take, the
// duplicate checks, one user's values as a record, and the save and delete of a user with the
// sends, removals and site copy that follow them.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "config/event_record.h"
#include "data/site_link.h"
#include "data/user_table.h"

namespace UserEditing {

// One user's texts: a field per column of UserTable.
struct UserRecord {
    std::array<QString, members::kMemberColumns> member;  // in members::kMember order
    QString DisplayName;

    QString& operator[](members::UserTable::Column members::UserTable::*field);
    const QString& operator[](members::UserTable::Column members::UserTable::*field) const;
};

// The entry at `index` of UserTable (1 to UserTableCount).
UserRecord ReadRecord(int index);
void PutRecord(int index, const UserRecord& record);

// A user number the controllers take: 1 to 99999999, written in decimal digits only.
bool ValidUserID(const QString& text);

// What the card box becomes on save: its trimmed text, or the user-ID box when it is empty,
// written with 10 digits.
QString CardNumber(const QString& cardBox, const QString& userIdBox);

enum class Duplicate { UserID = 1, CardID = 2, CompanyID = 3 };

// True when the value is invalid or another user holds it; the position `skip` (the user being
// edited; 0 for none) is not compared. User and card IDs are compared as numbers written with 8
// and 10 digits on both sides. An invalid user ID and an empty company ID are refused; card
// number 0 and the company ID "None" never collide.
bool IsDuplicate(Duplicate kind, const QString& value, int skip);

// Where the editor's follow-ups reach the rest of the program.
struct EditorLinks {
    EventRecord* event = nullptr;           // the program's current event record
    std::function<void()> UserDeleteLevel;  // routes *event as a user deletion
    SiteLink& site = NoSiteLink();          // takes the site copy (fnc_quenbysave)
};

// Stores the record at `index`, or behind every user when index is 0, and writes its Member
// row (an edited user's row is found by its previous UserID). Then, as the settings ask, sends
// the user to every controller, naming in one message those that did not take it, and copies
// it to the site's view. When the write fails (fnc_WriteUser has said so), the table is full, or
// the edit would leave no master who can log in (said here), memory is as it was, nothing
// follows and 0 comes back; else the user's position. When the write found the last master who
// can log in only in Member (another program copy took the others), it kept his login, says so
// and reads the table again. A master stored while no master can log in is told that everybody
// still logs in as Master.
int SaveUser(int index, const UserRecord& record, const EditorLinks& links);
QString NoLoginMasterText();

// Deletes the user at `index` from the table and Member; then, with AutoDeleteFromDB, from
// every controller with one "UserDelete" event each, naming in one message the controllers
// that still hold it. A failed delete (fnc_DeleteUser has said so) and the last master who can
// log in (refused with a message; when only Member knew, the table is read again) are removed
// nowhere.
bool DeleteUser(int index, const EditorLinks& links);

}  // namespace UserEditing
