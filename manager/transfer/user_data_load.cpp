#include "transfer/user_data_load.h"

#include "data/enroll_record_builder.h"
#include "data/user_lookup.h"
#include "data/user_table.h"

namespace transfer {

BuiltUser UserDataLoad(const QString& userID, bool withCard, bool withFinger,
                       enrolment::EnrollRecord& record, enrolment::UserInfoBlock& info) {
    record = {};
    info = {};
    BuiltUser built;
    const int i = members::FindUser(userID);
    if (i == 0) return built;
    const std::optional<enrolment::Options> options = enrolment::FromUserTable(
        i, userID,
        {.user_class = enrolment::ClassRule::Whole,
         .card = withCard ? enrolment::CardRule::WithCardIDAndFacility : enrolment::CardRule::None,
         .fingers = withFinger ? std::optional(enrolment::FingerRead::Raw) : std::nullopt,
         .temp_id = false});
    if (!options) {
        built.status = BuildStatus::BadClass;
        return built;
    }
    const enrolment::Built blocks = enrolment::Build(*options);
    record = blocks.record;
    info = blocks.info;
    if (blocks.card_left_out) {
        const members::UserTable& t = members::Users();
        built.leftOut << QStringLiteral(
                             "card ID \"%1\" with facility code \"%2\" cannot be sent as "
                             "card type %3 (%4)")
                             .arg(t.CardID[i], t.FacilityCode[i], t.CardType[i],
                                  *blocks.card_left_out);
        built.cardLeftOut = true;
    }
    for (const enrolment::LeftOutFinger& f : blocks.fingers_left_out)
        built.leftOut << QStringLiteral("template file ") + QString::fromStdString(f.path) +
                             (f.status == TemplateFile::ReadStatus::Unreadable
                                  ? QStringLiteral(" cannot be read")
                                  : QStringLiteral(" is neither 1404 nor 1416 bytes long"));
    built.status = BuildStatus::Built;
    return built;
}

}  // namespace transfer
