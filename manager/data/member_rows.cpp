/*
 * Reads flagged Member rows, writes their send state back, deletes single members and replaces the
 * whole table, all on MainConnection(). SelectFlaggedMembers fills MemberRow records; the caller
 * then hands such a record to WriteMemberState or DeleteMemberRows, which find the stored rows
 * again through SameMember. MarkMemberSent goes by UserID alone. The two functions that delete run
 * in a transaction begun by BeginMemberWrite, and compare the stored login masters before
 * committing, so that a table with a usable master is not left without one. Failures return false
 * with a text in error.
 */
#include "data/member_rows.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <algorithm>
#include <memory>

#include "config/setup_config.h"
#include "data/login_masters.h"
#include "data/mod_database.h"
#include "data/row_writer.h"

namespace Mod_Database {

namespace {

// ReadRow takes these columns by position, so their order and its field list must change together.
// DISTINCT folds rows that agree in all eleven columns into one, so such duplicates are served
// once.
const QString kColumns = QStringLiteral(
    "SELECT DISTINCT FirstName, UserID, CardID, CardType, Department, TelOffice, License1, "
    "dataFlag, dbstate, rsstate, sendyn FROM Member WHERE ");
// A new row (rsstate NULL) goes only through the pass its own request names.
const QString kEnrolRows = QStringLiteral(
    "(rsstate = '1' AND dataFlag = '0' AND dbstate = '0') OR (rsstate IS NULL AND dataFlag = "
    "'0')");
// dbstate plays no part here, unlike in the enrolment condition: a deletion request counts
// whatever its value.
const QString kDeleteRows = QStringLiteral("(rsstate = '1' OR rsstate IS NULL) AND dataFlag = '1'");

// Copies the current row, so the query must already stand on one.
MemberRow ReadRow(const QSqlQuery& q) {
    MemberRow r;
    QString* fields[] = {&r.FirstName,  &r.UserID,    &r.CardID,   &r.Cardtype,
                         &r.Department, &r.TelOffice, &r.License1, &r.dataFlag,
                         &r.dbstate,    &r.rsstate,   &r.sendyn};
    // The bound is the number of columns in kColumns and of pointers in fields; a new column needs
    // all three changed.
    for (int c = 0; c < 11; ++c) {
        const QVariant v = q.value(c);
        *fields[c] = v.isNull() ? QString() : v.toString();
    }
    // Index 2 is CardID. The flag keeps NULL apart from an empty text, which SameMember needs to
    // choose between IS NULL and a bound value.
    r.CardIDIsNull = q.value(2).isNull();
    return r;
}

// The rows sharing the member's UserID and CardID, NULL matching NULL.
QString SameMember(const MemberRow& row, QVariantList& values) {
    // The placeholders are bound by position, and the member's values are appended to whatever the
    // list already holds. Values for an earlier SET part must therefore be in the list before this
    // is called.
    QString where = QStringLiteral(" WHERE UserID = ?");
    values << row.UserID;
    // In SQL, CardID = NULL matches no row, so a NULL card needs its own condition and adds no
    // value to the list.
    if (row.CardIDIsNull) {
        where += QStringLiteral(" AND CardID IS NULL");
    } else {
        where += QStringLiteral(" AND CardID = ?");
        values << row.CardID;
    }
    return where;
}

// A failed prepare and a failed exec both end at the same error line. An UPDATE or DELETE that
// matches no row still counts as success.
bool Execute(const QString& sql, const QVariantList& values, QString& error) {
    QSqlQuery q(MainConnection());
    if (q.prepare(sql)) {
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        if (q.exec()) return true;
    }
    error = q.lastError().text();
    return false;
}

}  // namespace

// Rows are appended, so a caller that reuses the vector must clear it first.
bool SelectFlaggedMembers(FlaggedPass pass, std::vector<MemberRow>& rows, QString& error) {
    QSqlQuery q(MainConnection());
    q.setForwardOnly(true);
    if (!q.exec(kColumns + (pass == FlaggedPass::Enrolment ? kEnrolRows : kDeleteRows))) {
        error = q.lastError().text();
        return false;
    }
    while (q.next()) rows.push_back(ReadRow(q));
    return true;
}

// A state other than "1" takes the rows out of both passes, since each of them selects only
// rsstate "1" or NULL. dataFlag and dbstate stay as they are.
bool WriteMemberState(const MemberRow& row, const QString& state, const QDateTime& now,
                      QString& error) {
    QVariantList values{state, now.date().toString(QStringLiteral("yyyy-MM-dd")),
                        now.time().toString(QStringLiteral("HH:mm:ss"))};
    const QString where = SameMember(row, values);
    return Execute(QStringLiteral("UPDATE Member SET rsstate = ?, srdate = ?, srtime = ?") + where,
                   values, error);
}

bool DeleteMemberRows(const MemberRow& row, QString& error) {
    QSqlDatabase db = MainConnection();
    // The masters are read inside the same transaction as the delete, so each later failure has to
    // roll back before returning.
    if (!members::BeginMemberWrite(db, members::MemberWrite::MayRemoveMaster, error)) return false;
    std::vector<members::StoredLoginMaster> masters;
    if (!members::StoredLoginMasters(db, masters, error)) {
        db.rollback();
        return false;
    }
    // The same match as SameMember makes in SQL, NULL card included; if the two differed, the
    // check would judge other rows than the delete removes.
    const auto same = [&row](const members::StoredLoginMaster& m) {
        return m.userID == row.UserID &&
               (row.CardIDIsNull ? m.cardID.isNull() : m.cardID == row.CardID);
    };
    // Refused only when each stored login master is among the rows to go. With masters A and B,
    // deleting A passes; with A alone it is refused. The empty test is needed because all_of is
    // true for an empty list, which would block deletes in a table without masters.
    if (!masters.empty() && std::all_of(masters.begin(), masters.end(), same)) {
        db.rollback();
        error = members::LastMasterDeleteText();
        return false;
    }
    QVariantList values;
    const QString where = SameMember(row, values);
    if (!Execute(QStringLiteral("DELETE FROM Member") + where, values, error) || !db.commit()) {
        if (error.isEmpty()) error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

bool MarkMemberSent(const QString& userID, const QDateTime& now, QString& error) {
    QSqlDatabase db = MainConnection();
    QSqlQuery find(db);
    find.prepare(
        QStringLiteral("SELECT UserID, rsstate, srdate, srtime FROM Member WHERE "
                       "UserID = ?"));
    find.bindValue(0, userID);
    if (!find.exec()) {
        error = find.lastError().text();
        return false;
    }
    if (!find.next()) return true;  // a user without a row keeps no mark
    // The match is on UserID only, so a user with several cards gets the mark on each of those
    // rows.
    return Execute(QStringLiteral("UPDATE Member SET rsstate = ?, srdate = ?, srtime = ? WHERE "
                                  "UserID = ?"),
                   {QStringLiteral("0"), now.toString(QStringLiteral("yyyy-MM-dd")),
                    now.toString(QStringLiteral("HH:mm:ss")), userID},
                   error);
}

bool ReplaceAllMembers(size_t count, const NewMembers& rows, size_t& failed, QString& error,
                       MasterRefusal* refused) {
    // Preset to "not a row's failure"; only a failed insert in the loop below replaces it with a
    // row index.
    failed = count;
    if (refused) *refused = MasterRefusal::None;
    QSqlDatabase db = MainConnection();
    if (!db.isOpen()) {
        error = NotOpenDescription();
        return false;
    }
    if (!members::BeginMemberWrite(db, members::MemberWrite::MayRemoveMaster, error)) return false;
    // The text is stored before the rollback, and the transaction ends here, so callers of this
    // lambda only return its false.
    const auto fail = [&](const QString& description, size_t row) {
        error = description;
        failed = row;
        db.rollback();
        return false;
    };
    // Must be read before the delete: it tells whether there was a login master to lose.
    std::vector<members::StoredLoginMaster> before;
    if (!members::StoredLoginMasters(db, before, error)) return fail(error, count);
    QSqlQuery q(db);
    if (!q.exec(DeleteAllStatement(Setup().DatabaseType, QStringLiteral("Member"))))
        return fail(q.lastError().text(), count);
    const std::unique_ptr<RowWriter> insert = PrepareRows(
        db,
        QStringLiteral(
            "INSERT INTO Member (CompanyID, FirstName, MiddleName, LastName, Department, UserID, "
            "CardID, CardType, FacilityCode, Position, ID, Password, UserClass, TimeZoneNo1, "
            "TimeZoneNo2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        error);
    if (!insert) return fail(error, count);
    for (size_t i = 0; i < count; ++i) {
        const NewMember& u = rows(i);
        // The order follows the column list of the INSERT, not the declaration order in NewMember.
        // A swapped pair would store values in the wrong columns without an error.
        const QString* const values[] = {
            &u.CompanyID, &u.FirstName, &u.MiddleName, &u.LastName,     &u.Department,
            &u.UserID,    &u.CardID,    &u.CardType,   &u.FacilityCode, &u.Position,
            &u.ID,        &u.Password,  &u.UserClass,  &u.TimeZoneNo1,  &u.TimeZoneNo2};
        if (!insert->Run(values)) return fail(insert->Error(), i);
    }
    // Read back as stored: the columns not written take the table's defaults, RetiredDay too.
    std::vector<members::StoredLoginMaster> after;
    if (!members::StoredLoginMasters(db, after, error)) return fail(error, count);
    // all_of is also true for an empty list, so this one test covers both no login master and only
    // retired ones. One master who is not retired is enough to pass, and a table that had none
    // before is not held to the rule.
    if (!before.empty() &&
        std::all_of(after.begin(), after.end(), [](const auto& m) { return m.retired; })) {
        if (refused)
            *refused = after.empty() ? MasterRefusal::NoLoginMaster : MasterRefusal::OnlyRetired;
        return fail(after.empty() ? QStringLiteral("no master of the new rows has a login ID and "
                                                   "a password")
                                  : QStringLiteral("every master of the new rows with a login ID "
                                                   "and a password is already retired"),
                    count);
    }
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

}  // namespace Mod_Database
