// The masters who can log in, read from the user table.
#include "data/login_masters.h"

#include "data/db_text.h"
#include "data/user_password.h"
#include "data/user_table.h"

namespace members {

bool IsMasterClass(const QString& user_class) {
    bool ok = false;
    const int value = user_class.trimmed().toInt(&ok);
    return ok && value >= 128;
}

bool HasLoginID(const QString& login_id) {
    // Blanks would have to be typed to log in: nobody knows to.
    const QString id = login_id.trimmed();
    return !id.isEmpty() && id != UserPassword::kNoPassword;
}

bool CanLogInAsMaster(const QString& user_class, const QString& login_id, const QString& password) {
    // A password "None" never matches.
    return IsMasterClass(user_class) && HasLoginID(login_id) && !password.isEmpty() &&
           password != UserPassword::kNoPassword;
}

bool CanLogInAsMaster(const UserTable& t, int index) {
    return index >= 1 && index <= t.UserTableCount &&
           CanLogInAsMaster(t.UserClass[index], t.ID[index], t.Password[index]);
}

bool HasLoginMaster(const UserTable& t, int except) {
    for (int i = 1; i <= t.UserTableCount; ++i)
        if (i != except && CanLogInAsMaster(t, i)) return true;
    return false;
}

bool IsLastLoginMaster(const UserTable& t, int index) {
    return CanLogInAsMaster(t, index) && !HasLoginMaster(t, index);
}

bool IsLastLoginMaster(int index) {
    return IsLastLoginMaster(Users(), index);
}

bool SetUserClass(UserTable& t, int index, const QString& user_class) {
    if (index < 1 || index > t.UserTableCount) return false;
    if (!IsMasterClass(user_class) && IsLastLoginMaster(t, index)) return false;
    t.UserClass[index] = user_class;
    return true;
}

bool IsRetired(const QString& retired_day, const QDate& today) {
    const QString day = DbText::NormalizeDate(retired_day.trimmed().section(u' ', 0, 0));
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() && date < today;
}

QString LastMasterDeleteText() {
    return QStringLiteral(
        "[ERROR] This is the last master with a login ID and a password. It cannot be deleted: "
        "without it everybody could log in as Master.");
}

QString LastMasterChangeText() {
    return QStringLiteral(
        "[ERROR] This is the last master with a login ID and a password. It must stay a Master "
        "with both: otherwise everybody could log in as Master.");
}

QString LastMasterKeptText(const QString& user_id) {
    return QStringLiteral("user ") + user_id +
           QStringLiteral(" kept as Master: the last master with a login ID and a password");
}

}  // namespace members
