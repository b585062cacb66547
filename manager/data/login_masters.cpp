// The masters who can log in, read from the user table.
#include "data/login_masters.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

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

namespace {

// The rows that may hold a master: a whole number of 128 or more takes at least three
// characters, and most users' classes (a re-access limit alone) take one or two.
const QString kMaybeMasters = QStringLiteral(" WHERE UserClass LIKE '___%'");

}  // namespace

bool BeginMemberWrite(QSqlDatabase& db, MemberWrite write, QString& error) {
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // A deferred transaction would read, then fail to write once the other copy wrote.
        QSqlQuery begin(db);
        if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
        error = begin.lastError().text();
        return false;
    }
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    if (write == MemberWrite::KeepsMasters) return true;
    return LockMaybeMasters(db, error);
}

bool LockMaybeMasters(QSqlDatabase& db, QString& error) {
    if (db.driverName() == QLatin1String("QSQLITE")) return true;  // locked at the begin
    // Reading alone locks nothing at read committed: each copy would see the other's master.
    // A row made a master meanwhile is locked by the write that makes it one.
    QSqlQuery lock(db);
    if (lock.exec(QStringLiteral("UPDATE Member SET UserClass = UserClass") + kMaybeMasters))
        return true;
    error = lock.lastError().text();
    db.rollback();
    return false;
}

bool StoredLoginMasters(QSqlDatabase& db, std::vector<StoredLoginMaster>& masters, QString& error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
                    "SELECT UserClass, ID, Password, RetiredDay, UserID, CardID FROM Member") +
                kMaybeMasters)) {
        error = q.lastError().text();
        return false;
    }
    const QDate today = QDate::currentDate();
    while (q.next()) {
        if (!CanLogInAsMaster(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()))
            continue;
        masters.push_back({q.value(4).toString(),
                           q.value(5).isNull() ? QString() : q.value(5).toString(),
                           IsRetired(q.value(3).toString(), today)});
    }
    return true;
}

bool HasOtherLoginMaster(const std::vector<StoredLoginMaster>& masters,
                         const QStringList& userIDs) {
    return std::any_of(masters.begin(), masters.end(), [&userIDs](const StoredLoginMaster& m) {
        return !userIDs.contains(m.userID);
    });
}

bool IsStoredLastLoginMaster(QSqlDatabase& db, const QString& userID) {
    std::vector<StoredLoginMaster> masters;
    QString error;
    if (!StoredLoginMasters(db, masters, error)) return false;
    const QStringList ids{userID};
    return std::any_of(masters.begin(), masters.end(),
                       [&userID](const StoredLoginMaster& m) { return m.userID == userID; }) &&
           !HasOtherLoginMaster(masters, ids);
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

QString NoLoginMasterText() {
    return QStringLiteral(
        "This master has no login ID and password. Until a master has both, everybody logs in "
        "as Master without a password.");
}

QString LastMasterKeptText(const QString& user_id) {
    return QStringLiteral("user ") + user_id +
           QStringLiteral(" kept as Master: the last master with a login ID and a password");
}

}  // namespace members
