/*
 * Makes one user's enrolment blocks in two steps: ReadUserRow copies the options out of the table,
 * and BuildUserData encodes them and puts into words what was left out. The status travels inside
 * UserRow, so a row without options passes through the build and comes out as a status with zeroed
 * blocks. UserDataLoad runs both steps at once.
 */
#include "transfer/user_data_load.h"

#include "data/user_lookup.h"
#include "data/user_table.h"

namespace transfer {

UserRow ReadUserRow(const QString& userID, bool withCard, bool withFinger) {
    UserRow row;
    const int i = members::FindUser(userID);
    // Index 0 means no such user, and the row keeps its default status NoUser.
    if (i == 0) return row;
    const std::optional<enrolment::Options> options = enrolment::FromUserTable(
        i, userID,
        {.user_class = enrolment::ClassRule::Whole,
         .card = withCard ? enrolment::CardRule::WithCardIDAndFacility : enrolment::CardRule::None,
         .fingers = withFinger ? std::optional(enrolment::FingerRead::Raw) : std::nullopt,
         .temp_id = false});
    if (!options) {
        row.status = BuildStatus::BadClass;
        return row;
    }
    row.status = BuildStatus::Built;
    row.options = *options;
    row.cardType = members::Users().CardType[i];
    return row;
}

BuiltUser BuildUserData(const UserRow& row, enrolment::EnrollRecord& record,
                        enrolment::UserInfoBlock& info) {
    // Cleared before the status is looked at, so a caller that reuses its blocks does not keep the
    // previous user's data when this one is not built.
    record = {};
    info = {};
    BuiltUser built;
    built.status = row.status;
    if (row.status != BuildStatus::Built) return built;
    const enrolment::Built blocks = enrolment::Build(row.options);
    record = blocks.record;
    info = blocks.info;
    // The text below dereferences options.card, so it relies on card_left_out being set only when
    // the options hold a card.
    if (blocks.card_left_out) {
        built.leftOut << QStringLiteral(
                             "card ID \"%1\" with facility code \"%2\" cannot be sent as "
                             "card type %3 (%4)")
                             .arg(row.options.card->id, row.options.card->facility, row.cardType,
                                  *blocks.card_left_out);
        built.cardLeftOut = true;
    }
    // A finger left out adds only a text: the status stays Built and cardLeftOut is not touched.
    for (const enrolment::LeftOutFinger& f : blocks.fingers_left_out)
        built.leftOut << QStringLiteral("template file ") + QString::fromStdString(f.path) +
                             (f.status == TemplateFile::ReadStatus::Unreadable
                                  ? QStringLiteral(" cannot be read")
                                  : QStringLiteral(" is neither 1404 nor 1416 bytes long"));
    return built;
}

BuiltUser UserDataLoad(const QString& userID, bool withCard, bool withFinger,
                       enrolment::EnrollRecord& record, enrolment::UserInfoBlock& info) {
    return BuildUserData(ReadUserRow(userID, withCard, withFinger), record, info);
}

}  // namespace transfer
