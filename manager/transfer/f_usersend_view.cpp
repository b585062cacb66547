// The site request view: in place of the member list, the site's mobile-card requests
// (INTER position 5) or its enrolment rows (position 7), read from the site database.
#include <QLabel>
#include <QPushButton>
#include <QSqlRecord>
#include <QTreeWidget>
#include <optional>

#include "config/message_box.h"
#include "config/setup_config.h"
#include "data/site_link.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "transfer/card_text.h"
#include "transfer/f_usersend.h"

namespace {

// Switches the user list between the members and one of two views of rows read from the site
// database. cmdView_Click keeps the state in the button's tag, empty for members and "V" for a
// site view, and picks the query. ShowMobileRequests and ShowSiteEnrolments each pair a query with
// a function that turns one record into six column texts or rejects it; ShowSiteRows runs that
// function over the rows and fills the list. A failed read ends in RequestViewFailed, which resets
// the tag so that the next press tries the view again.
const QString kNone = QStringLiteral("None");

// A positive whole number as the site wrote it; nullopt for anything else.
std::optional<qlonglong> PositiveNumber(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v <= 0) return std::nullopt;
    return v;
}

// Null and a missing field give the empty text.
QString FieldText(const QSqlRecord& row, const char* field) {
    // QSqlRecord::value gives an invalid QVariant for a field the record does not have, and isNull
    // is true for that as well.
    const QVariant v = row.value(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

// Pads with zeros and keeps the last eight characters: "123" gives "00000123", while the longer
// "123456789" loses its front and gives "23456789".
QString EightDigits(const QString& text) {
    return (QStringLiteral("00000000") + text.trimmed()).right(8);
}

QTreeWidgetItem* NewRow(const QStringList& columns) {
    auto* item = new QTreeWidgetItem(columns);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws no check box until a check state is set, even on a checkable item.
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

}  // namespace

void F_UserSend::cmdView_Click() {
    const SetupConfig& setup = Setup();
    // One view per press: with both options on, the mobile-card requests.
    const bool mobile = InterOn(setup, 5);
    if (!mobile && !InterOn(setup, 7)) return;
    // The tag still describes the list as it was before this press, so an empty one means the
    // members are showing.
    const bool showView = cmdView->property("tag").toString().isEmpty();
    cmdView->setProperty("tag", showView ? QStringLiteral("V") : QString());
    cmdView->setText(showView ? QStringLiteral("Member") : QStringLiteral("ViewTable"));
    if (!showView) {
        UserListDisplayAll();
        SelectStatusDisplay();
        return;
    }
    // ShowSiteRows only appends, so the old rows must go first; after a failed read the list stays
    // empty.
    ListUser->clear();
    sortDescending_ = ColumnSortOrder[1] != 0;
    sortColumn_ = 0;
    if (mobile)
        ShowMobileRequests();
    else
        ShowSiteEnrolments();
}

void F_UserSend::ShowMobileRequests() {
    ShowSiteRows(
        site_.MobileRequestRows(), [](const QSqlRecord& row) -> std::optional<QStringList> {
            const auto text = [&](const char* field) { return FieldText(row, field); };
            // A request lacking one of these six fields is left out. door_name is required though
            // no column shows it; state is not checked, and an empty one shows as "s=".
            if (text("control_num").isEmpty() || text("door_name").isEmpty() ||
                text("ip").isEmpty() || text("mobile_id").isEmpty() || text("nm").isEmpty() ||
                !PositiveNumber(text("member_id")))
                return std::nullopt;
            // With member_id 42, control_num 3 and state 1, the first column is "00000042" and the
            // last "c=3,s=1".
            return QStringList{
                EightDigits(text("member_id")),
                QStringLiteral("N"),
                text("nm"),
                text("mobile_id") + QStringLiteral(", 100 (STD-26)"),
                text("ip"),
                QStringLiteral("c=") + text("control_num") + QStringLiteral(",s=") + text("state")};
        });
}

void F_UserSend::ShowSiteEnrolments() {
    const members::UserTable& t = members::Users();
    ShowSiteRows(site_.SiteEnrolmentRows(),
                 [&t](const QSqlRecord& row) -> std::optional<QStringList> {
                     const auto text = [&](const char* field) { return FieldText(row, field); };
                     if (text("d_gisu").isEmpty() || text("d_userid").isEmpty() ||
                         text("d_cardno").isEmpty() || !PositiveNumber(text("d_userid")))
                         return std::nullopt;
                     const QString userID = EightDigits(text("d_userid"));
                     // Index 0 means the user is not in the table; facility and card then stay
                     // nullopt, which SiteCardText receives as "no stored card".
                     const int i = members::FindUser(userID);
                     std::optional<QString> facility, card;
                     if (i != 0) {
                         facility = t.FacilityCode[i];
                         card = t.CardID[i];
                     }
                     return QStringList{
                         userID,
                         QStringLiteral("N"),
                         text("d_name"),
                         transfer::SiteCardText(text("d_cardno"), text("d_type"), facility, card),
                         kNone,
                         kNone};
                 });
}

void F_UserSend::ShowSiteRows(
    const std::optional<std::vector<QSqlRecord>>& rows,
    const std::function<std::optional<QStringList>(const QSqlRecord&)>& row) {
    // No value means the read failed; an empty vector is a good read with no rows and shows totals
    // of 0.
    if (!rows) {
        RequestViewFailed();
        return;
    }
    // Both totals count the rows read, before the row function leaves any out.
    const QString total = QString::number(rows->size());
    LabelUserDBTotal->setText(total);
    LabelUserTotal->setText(total);
    QList<QTreeWidgetItem*> items;
    for (const QSqlRecord& r : *rows) {
        if (std::optional<QStringList> columns = row(r)) items << NewRow(*columns);
    }
    filling_ = true;
    ListUser->addTopLevelItems(items);
    SortUserList();
    filling_ = false;
}

void F_UserSend::RequestViewFailed() {
    ShowMessage(QStringLiteral("[ERROR] The site database cannot be read; see the error log."),
                QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Warning);
    LabelUserDBTotal->setText(QStringLiteral("0"));
    LabelUserTotal->setText(QStringLiteral("0"));
    cmdView->setProperty("tag", QString());
    cmdView->setText(QStringLiteral("ViewTable"));
}
