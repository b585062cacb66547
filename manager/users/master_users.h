// The masters who can log in. Without any master the login lets everybody in as "Master", so
// once a master can log in, no edit or removal may take the last such master away.
#pragma once

#include <QString>

namespace users {

// True when a UserClass, read as a whole number, is 128 or more.
bool IsMasterClass(const QString& user_class);

// A master class with a login ID and a stored password: somebody who can log in as Master.
bool CanLogInAsMaster(const QString& user_class, const QString& login_id, const QString& password);

// True when the user at `index` (1 to UserTableCount) is the only user of UserTable who can log
// in as Master.
bool IsLastLoginMaster(int index);

// What a refused removal or change of the last master says.
QString LastMasterDeleteText();
QString LastMasterChangeText();

}  // namespace users
