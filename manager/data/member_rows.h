// The Member rows that a site's software flags for the member auto-send, the send marks
// (rsstate, srdate, srtime) written back into Member by the auto-send and the user transfer
// screen, and Member replaced whole by an imported user list. Errors come back as the
// database's text; the callers log them.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

namespace Mod_Database {

// One flagged Member row as the member auto-send reads it: every value as text, with whether
// CardID was NULL (the row's outcome is written back to the rows with the same UserID and
// CardID, NULL matching NULL).
struct MemberRow {
    QString FirstName, UserID, CardID, Cardtype, Department, TelOffice, License1, dataFlag, dbstate,
        rsstate, sendyn;
    bool CardIDIsNull = false;
};

// The rows a pass takes by their own request: the enrolment pass rsstate "1" with dataFlag "0"
// and dbstate "0", or a new row (rsstate NULL) with dataFlag "0"; the deletion pass rsstate "1"
// or NULL with dataFlag "1".
enum class FlaggedPass { Enrolment, Deletion };

// Read whole before the first is served, since the pass writes into the same table.
bool SelectFlaggedMembers(FlaggedPass pass, std::vector<MemberRow>& rows, QString& error);

// The state and its date and time into the rows of the member.
bool WriteMemberState(const MemberRow& row, const QString& state, const QDateTime& now,
                      QString& error);
// Deletes the rows of the member, unless they hold the last master who can log in
// (error LastMasterDeleteText then).
bool DeleteMemberRows(const MemberRow& row, QString& error);

// The transfer screen's send mark: rsstate "0" at now on the rows under userID. A user without
// a row keeps no mark (true, nothing written).
bool MarkMemberSent(const QString& userID, const QDateTime& now, QString& error);

// The 15 columns of Member that an imported user list writes; the others stay Null.
struct NewMember {
    QString UserID, FirstName, MiddleName, LastName, CardType, FacilityCode, CardID, CompanyID,
        Department, Position, UserClass, ID, Password, TimeZoneNo1, TimeZoneNo2;
};
// The i-th of the rows, counted from 0.
using NewMembers = std::function<const NewMember&(size_t i)>;

// In one transaction: every row of Member deleted, then `count` rows inserted (a null text is
// stored as ""). On failure the transaction is rolled back, Member keeps its rows, and
// `failed` is the index of the row whose insert failed (`count` when the failure was not a
// row's). False then. When Member had a master who can log in, the rows as stored must hold
// one who is not retired; otherwise nothing changes and *refused says why.
enum class MasterRefusal { None, NoLoginMaster, OnlyRetired };
bool ReplaceAllMembers(size_t count, const NewMembers& rows, size_t& failed, QString& error,
                       MasterRefusal* refused = nullptr);

}  // namespace Mod_Database
