// The operator login's check, asked of the rows Member holds at that moment: another program copy
// on the same database may have deleted, demoted or given a new password to a master, or made
// the first master who can log in, since this copy loaded its user table. Every login (start-up,
// lock, unlock) passes here.
#pragma once

#include <QString>

namespace members {

// Whether a master who can log in exists, as Member holds them now.
struct LoginMasterState {
    enum Status { Master, NoMaster, Unreadable } status = Unreadable;
    QString error;  // with Unreadable: what the database said
};
LoginMasterState AskLoginMaster();

// The user who logs in with a login ID and a password, as Member holds them now: the first in
// UserID order whose ID equals `id` and whose password matches `password`, both exactly. "None"
// and an empty ID match nobody. The passwords are checked off the window's thread while window
// events run; a user found is taken only when Member still holds him as checked. A matched plain
// or outdated password is stored hashed afresh.
struct LoginAnswer {
    enum Status { LoggedIn, Refused, Unreadable } status = Refused;
    QString userID;       // 8 digits, as the user table holds it
    QString displayName;  // as the user table composes it
    bool master = false;  // class 128 or more
    QString error;        // with Unreadable: what the database said
};
LoginAnswer AskLogin(const QString& id, const QString& password);

// What the login window says while the database cannot be read.
QString LoginUnreadableText(const QString& error);

}  // namespace members
