/*
 * Saves, checks and deletes users in the in-memory table, the database, the site's own copy and
 * the controllers. A record is lifted out of the table's parallel columns, edited by field, and
 * put back as one row; rows count from 1, and 0 means no user. Saving fills the row first and then
 * writes it to the database, undoing the row if that fails. Controllers are reached after the
 * database has accepted the change, and a controller that fails is reported without undoing
 * anything. Both saving and deleting refuse to take away the last master who can log in.
 */
#include "users/user_editing.h"

#include <QStringList>
#include <algorithm>
#include <vector>

#include "config/message_box.h"
#include "config/setup_config.h"
#include "data/enroll_send.h"
#include "data/login_masters.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_removal.h"
#include "data/user_table_db.h"
#include "engine/system_event.h"

namespace UserEditing {

namespace {

using members::kMember;
using members::UserTable;

// Turns a pointer to a table column into its place in `kMember` by searching for it. A column that
// is not listed gives `kMember.size()`, which the record's `operator[]` reads as the display name.
size_t ColumnOf(UserTable::Column UserTable::*field) {
    for (size_t c = 0; c < kMember.size(); ++c)
        if (kMember[c].field == field) return c;
    return kMember.size();  // DisplayName
}

// Accepts ASCII digits alone, not the digits of other scripts. The empty check is needed because
// `all_of` is true for an empty text.
bool AllDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A number text with leading zeros up to `digits`, so "42" and "00000042" compare equal.
QString Padded(const QString& text, int digits) {
    return Mod_Database::FormatDigits(text.trimmed(), digits);
}

// The modes, as the callers use them: 1 for a user just added, 0 for one changed or put back, 2
// for one about to be deleted. Nothing happens unless option 7 is on.
void Copy(int16_t mode, int index, const EditorLinks& links) {
    if (InterOn(Setup(), 7)) links.site.fnc_quenbysave(mode, static_cast<int16_t>(index));
}

QString ControllerLine(int k, const QString& error) {
    return site::Controllers().ControllerName[k] + QStringLiteral(" (") +
           site::Controllers().ID[k] + QStringLiteral("): ") + error;
}

// Tries every controller even after one has failed, and gathers the failures into a single
// message. Controllers are numbered from 1.
void SendEverywhere(const QString& userID) {
    QStringList missed;
    const int count = std::min<int>(site::Controllers().ControllerCount, site::kMaxControllers);
    // Built once: the template files are read once, whatever the number of controllers.
    const std::optional<enrolment::Built> built =
        count > 0 ? Mod_Database::BuildEnrollUser(userID) : std::nullopt;
    for (int k = 1; k <= count; ++k) {
        const Mod_Database::SendOutcome outcome = Mod_Database::SendEnrollUser(k, userID, built);
        if (!outcome.sent) missed << ControllerLine(k, outcome.error);
    }
    if (missed.isEmpty()) return;
    ShowMessage(QStringLiteral("[ERROR] User ") + userID +
                    QStringLiteral(" was saved but not sent to these controllers:\n") +
                    missed.join(u'\n'),
                QStringLiteral("ERROR"));
}

// Takes the name and department as arguments because the user's row is already gone from the table
// when this runs.
void RemoveEverywhere(const QString& userID, const QString& name, const QString& department,
                      const EditorLinks& links) {
    EventRecord local;
    // The record is written in place when the caller supplies one, so the caller sees the event;
    // otherwise a local one serves.
    EventRecord& e = links.event ? *links.event : local;
    e = engine::SystemEvent(SystemClock(),
                            {.name = QStringLiteral("UserDelete"),
                             .user_id = userID,
                             .user_name = name,
                             .user_dept = department,
                             .desc = QStringLiteral("by PC (") + userID + u':' + name + u')'});

    QStringList errors;
    const std::vector<int> failed = Mod_Database::fnc_DeleteUserAllControllers(
        userID, e,
        [&links](EventRecord&) {
            if (links.UserDeleteLevel) links.UserDeleteLevel();
        },
        &errors);
    if (failed.empty()) return;
    QStringList lines;
    // `errors` is matched to `failed` by position and may be shorter; a controller without an
    // error text is still listed.
    for (size_t i = 0; i < failed.size(); ++i)
        lines << ControllerLine(failed[i], i < static_cast<size_t>(errors.size())
                                               ? errors[static_cast<qsizetype>(i)]
                                               : QString());
    ShowMessage(QStringLiteral("[ERROR] User ") + userID +
                    QStringLiteral(" was deleted but may still be held by these controllers:\n") +
                    lines.join(u'\n'),
                QStringLiteral("ERROR"));
}

}  // namespace

QString& UserRecord::operator[](UserTable::Column UserTable::*field) {
    const size_t c = ColumnOf(field);
    return c < member.size() ? member[c] : DisplayName;
}

const QString& UserRecord::operator[](UserTable::Column UserTable::*field) const {
    const size_t c = ColumnOf(field);
    return c < member.size() ? member[c] : DisplayName;
}

// An index outside the table gives a blank record. Only the length of `DisplayName` is tested, so
// the columns are taken to be equally long.
UserRecord ReadRecord(int index) {
    const UserTable& t = members::Users();
    UserRecord r;
    if (index < 1 || static_cast<size_t>(index) >= t.DisplayName.size()) return r;
    for (size_t c = 0; c < kMember.size(); ++c) r.member[c] = (t.*kMember[c].field)[index];
    r.DisplayName = t.DisplayName[index];
    return r;
}

// Makes room for the row before writing to it, but leaves `UserTableCount` alone; that is up to
// the caller.
void PutRecord(int index, const UserRecord& record) {
    UserTable& t = members::Users();
    t.Reserve(index);
    for (size_t c = 0; c < kMember.size(); ++c) (t.*kMember[c].field)[index] = record.member[c];
    t.DisplayName[index] = record.DisplayName;
}

bool ValidUserID(const QString& text) {
    const QString id = text.trimmed();
    // The length is tested before the conversion, so the largest value is 99999999, which fits an
    // `int`. "00000000" passes here and is refused by the next line.
    if (id.size() > 8 || !AllDigits(id)) return false;
    return id.toInt() >= 1;
}

// An empty card box falls back to the user ID, so ID "42" gives card "0000000042".
QString CardNumber(const QString& cardBox, const QString& userIdBox) {
    const QString card = cardBox.trimmed();
    return Padded(card.isEmpty() ? userIdBox : card, 10);
}

// True means the value cannot be used, so an invalid user ID or an empty company ID counts as
// taken. `skip` is the row being edited, which would otherwise match itself; 0 skips nothing, as
// rows start at 1.
bool IsDuplicate(Duplicate kind, const QString& value, int skip) {
    const UserTable& t = members::Users();
    QString wanted;
    switch (kind) {
        case Duplicate::UserID:
            if (!ValidUserID(value)) return true;
            wanted = Padded(value, 8);
            break;
        case Duplicate::CardID:
            wanted = Padded(value, 10);
            // No card, or a card of all zeros, may be shared by several users, as may the company
            // ID "None" below.
            if (wanted.isEmpty() || wanted == QLatin1String("0000000000")) return false;
            break;
        case Duplicate::CompanyID:
            if (value.isEmpty()) return true;
            if (value == QLatin1String("None")) return false;
            wanted = value;
            break;
    }
    for (int i = 1; i <= t.UserTableCount; ++i) {
        if (i == skip) continue;
        switch (kind) {
            case Duplicate::UserID:
                if (Padded(t.UserID[i], 8) == wanted) return true;
                break;
            case Duplicate::CardID:
                if (Padded(t.CardID[i], 10) == wanted) return true;
                break;
            case Duplicate::CompanyID:
                if (t.CompanyID[i] == wanted) return true;
                break;
        }
    }
    return false;
}

// Index 0 adds a user, any other changes that row. Returns the user's row, or 0 when nothing was
// saved.
int SaveUser(int index, const UserRecord& record, const EditorLinks& links) {
    UserTable& t = members::Users();
    const bool adding = index == 0;
    int n = index;
    UserRecord before;
    if (adding) {
        n = Mod_Database::fnc_AddUserEntry();
        if (n == 0) return 0;  // the table is full; it has said so
    } else {
        if (index < 1 || index > t.UserTableCount) return 0;
        // Refused before the table is touched, so there is nothing to undo.
        if (members::IsLastLoginMaster(index) &&
            !members::CanLogInAsMaster(record[&UserTable::UserClass], record[&UserTable::ID],
                                       record[&UserTable::Password])) {
            ShowMessage(members::LastMasterChangeText(), QStringLiteral("ERROR"));
            return 0;
        }
        // Needed twice: to restore the row if the write fails, and for the old user ID, since the
        // edit may change it.
        before = ReadRecord(index);
    }
    PutRecord(n, record);
    bool kept = false;
    const bool written = adding
                             ? Mod_Database::fnc_WriteUser(0, n, QString())
                             : Mod_Database::fnc_WriteUser(1, n, before[&UserTable::UserID], &kept);
    if (!written) {
        if (adding) {
            PutRecord(n, UserRecord{});
            // The new row is the last one, so lowering the count drops it.
            t.UserTableCount = static_cast<int16_t>(n - 1);
        } else {
            PutRecord(n, before);
        }
        return 0;
    }
    // Copied now because the table may be read again below, after which row `n` can hold someone
    // else.
    const QString userID = t.UserID[n];
    if (kept) ShowMessage(members::LastMasterChangeText(), QStringLiteral("ERROR"));
    if (Setup().AutoTransferFromDB == 1) SendEverywhere(userID);
    Copy(adding ? 1 : 0, n, links);
    if (kept) {
        // Another program copy took the other masters: the table is read as stored.
        Mod_Database::fnc_ReadUserTable();
        return members::FindUser(userID);
    }
    if (members::IsMasterClass(t.UserClass[n]) && !members::HasLoginMaster(t))
        ShowMessage(NoLoginMasterText(), QStringLiteral("CONFIRM"));
    return n;
}

QString NoLoginMasterText() {
    return members::NoLoginMasterText();
}

bool DeleteUser(int index, const EditorLinks& links) {
    const UserTable& t = members::Users();
    if (index < 1 || index > t.UserTableCount) return false;
    if (members::IsLastLoginMaster(index)) {
        ShowMessage(members::LastMasterDeleteText(), QStringLiteral("ERROR"));
        return false;
    }
    const QString userID = t.UserID[index];
    const QString name = t.DisplayName[index];
    const QString department = t.Department[index];
    // Has to come before the deletion, while the row still holds the user.
    Copy(2, index, links);
    bool kept = false;
    if (!Mod_Database::fnc_DeleteUser(index, &kept)) {
        // The user stays, so the site's copy is set back to a live one.
        Copy(0, index, links);
        if (kept) {
            // Another program copy deleted the other masters: the table is read as stored.
            ShowMessage(members::LastMasterDeleteText(), QStringLiteral("ERROR"));
            Mod_Database::fnc_ReadUserTable();
        }
        return false;
    }
    // Reached only once the database has let the user go. A controller that fails is shown in a
    // message, and the result is still true.
    if (Setup().AutoDeleteFromDB == 1) RemoveEverywhere(userID, name, department, links);
    return true;
}

}  // namespace UserEditing
