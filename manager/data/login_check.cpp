// The operator login's check against the rows of Member as stored now.
#include "data/login_check.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <vector>

#include "config/job_thread.h"
#include "data/db_text.h"
#include "data/login_masters.h"
#include "data/mod_database.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"

namespace members {

namespace {

// Member may change while a password is checked; after this many changes the login is refused.
constexpr int kCheckTries = 3;

// What a login decision rests on. The comparison covers all four fields, so a changed class or
// name counts as a change just as a new password does.
struct LoginRow {
    QString userID, displayName, userClass, password;
    bool operator==(const LoginRow&) const = default;
};

// The rows whose login ID is exactly `id`, in UserID order. A database may compare without
// regard to case or trailing blanks, so the IDs are compared here again.
bool ReadLoginRows(QSqlDatabase& db, const QString& id, std::vector<LoginRow>& rows,
                   QString& error) {
    // AskLogin passes the same vector in again on later tries, so rows of an earlier read must go
    // first.
    rows.clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT UserID, FirstName, MiddleName, LastName, UserClass, "
                                  "Password, ID FROM Member WHERE ID = ? ORDER BY UserID"))) {
        error = q.lastError().text();
        return false;
    }
    q.bindValue(0, DbText::Bindable(id));
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        if (q.value(6).toString() != id) continue;
        // A Null class becomes "0", which is below the master limit of 128, and a Null password
        // becomes the text that stands for having none.
        const QString user_class =
            q.value(4).isNull() ? QStringLiteral("0") : q.value(4).toString();
        const QString password =
            q.value(5).isNull() ? UserPassword::kNoPassword : q.value(5).toString();
        rows.push_back({Mod_Database::FormatDigits(q.value(0).toString(), 8),
                        Mod_Database::ComposeDisplayName(
                            q.value(1).toString(), q.value(2).toString(), q.value(3).toString()),
                        user_class, password});
    }
    return true;
}

// The connection comes back even when it is not open, with the reason in error; callers have to
// test isOpen before using it.
QSqlDatabase OpenMain(QString& error) {
    QSqlDatabase db = Mod_Database::MainConnection();
    if (!db.isOpen()) error = Mod_Database::NotOpenDescription();
    return db;
}

// The fresh hash goes only where the row still holds the value that matched.
void StoreRehash(QSqlDatabase& db, const LoginRow& row, const QString& id, const QString& rehash) {
    if (rehash.isEmpty()) return;
    QSqlQuery q(db);
    // The old password in the condition protects a newer one: if another program copy has stored a
    // different password since the check, no row matches and nothing is overwritten.
    q.prepare(QStringLiteral(
        "UPDATE Member SET Password = ? WHERE UserID = ? AND ID = ? AND Password = ?"));
    q.bindValue(0, DbText::Bindable(rehash));
    q.bindValue(1, DbText::Bindable(row.userID));
    q.bindValue(2, DbText::Bindable(id));
    q.bindValue(3, DbText::Bindable(row.password));
    // A failed update is passed over in silence, since the login itself has already been decided.
    // The table in memory changes only after exactly one row was written, so it does not run ahead
    // of the database.
    if (!q.exec() || q.numRowsAffected() != 1) return;
    UserTable& t = Users();
    for (int i = 1; i <= t.UserTableCount; ++i)
        if (t.UserID[i] == row.userID && t.Password[i] == row.password) t.Password[i] = rehash;
}

}  // namespace

// The status starts as Unreadable, so both early returns report a failed read, with its error, and
// not a lack of masters.
LoginMasterState AskLoginMaster() {
    LoginMasterState state;
    QSqlDatabase db = OpenMain(state.error);
    if (!db.isOpen()) return state;
    std::vector<StoredLoginMaster> masters;
    if (!StoredLoginMasters(db, masters, state.error)) return state;
    state.status = masters.empty() ? LoginMasterState::NoMaster : LoginMasterState::Master;
    return state;
}

LoginAnswer AskLogin(const QString& id, const QString& password) {
    LoginAnswer answer;
    if (id.isEmpty() || id == UserPassword::kNoPassword) return answer;
    QSqlDatabase db = OpenMain(answer.error);
    const auto unreadable = [&answer] {
        answer.status = LoginAnswer::Unreadable;
        return answer;
    };
    if (!db.isOpen()) return unreadable();
    std::vector<LoginRow> rows, again;
    if (!ReadLoginRows(db, id, rows, answer.error)) return unreadable();
    // Each try checks the passwords against one reading of the rows and accepts the result only if
    // a second reading is identical. If the rows differ, the newer reading is checked next; after
    // three changed readings, or once no row is left, the login is refused.
    for (int tries = 0; tries < kCheckTries && !rows.empty(); ++tries) {
        QStringList stored;
        for (const LoginRow& r : rows) stored << r.password;
        UserPassword::FirstMatch found;
        // stored and password are captured as copies, so the check does not lean on the caller's
        // text while window events run. found is captured by reference and read below, so this
        // call has to return only after the check has finished.
        RunOffWindowThread(
            [&found, stored, password] { found = UserPassword::FindFirstMatch(stored, password); });
        // The rows are read again either way: the answer is Member's after the check.
        if (!ReadLoginRows(db, id, again, answer.error)) return unreadable();
        if (again != rows) {
            rows.swap(again);
            continue;
        }
        // The position counts within stored, which was filled from rows in the same order. It can
        // index rows because the changed case has already gone back to the top of the loop.
        if (found.position < 0) return answer;
        const LoginRow& row = rows[static_cast<size_t>(found.position)];
        StoreRehash(db, row, id, found.rehash);
        answer.status = LoginAnswer::LoggedIn;
        answer.userID = row.userID;
        answer.displayName = row.displayName;
        answer.master = IsMasterClass(row.userClass);
        return answer;
    }
    // Reached when no row has this ID or the rows kept changing; the status is still Refused, with
    // no error text.
    return answer;
}

QString LoginUnreadableText(const QString& error) {
    return QStringLiteral("[ERROR] The user database cannot be read, so nobody can log in: ") +
           error;
}

}  // namespace members
