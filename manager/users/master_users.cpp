// The masters who can log in, read from UserTable.
#include "users/master_users.h"

#include "data/user_password.h"
#include "data/user_table.h"

namespace users {

bool IsMasterClass(const QString& user_class) {
    bool ok = false;
    // Empty or non-numeric text leaves ok false and counts as no master. " 128 " passes after
    // trimming, "127" and "12x" do not.
    const int value = user_class.trimmed().toInt(&ok);
    return ok && value >= 128;
}

bool CanLogInAsMaster(const QString& user_class, const QString& login_id, const QString& password) {
    // The login refuses an empty ID and "None"; a password "None" never matches.
    const auto set = [](const QString& s) {
        // One test serves both the login ID and the password.
        return !s.isEmpty() && s != UserPassword::kNoPassword;
    };
    return IsMasterClass(user_class) && set(login_id) && set(password);
}

bool IsLastLoginMaster(int index) {
    const members::UserTable& t = members::Users();
    // Position 0, which a failed lookup gives, is no master.
    if (index < 1 || index > t.UserTableCount) return false;
    const auto can = [&t](int i) {
        return CanLogInAsMaster(t.UserClass[i], t.ID[i], t.Password[i]);
    };
    if (!can(index)) return false;
    // One other master is enough to answer no. With such masters at 3 and 7 neither is the last;
    // once 7 is no longer one, 3 is.
    for (int i = 1; i <= t.UserTableCount; ++i)
        if (i != index && can(i)) return false;
    return true;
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

}  // namespace users
