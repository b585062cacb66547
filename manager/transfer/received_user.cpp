/*
 * Takes what a controller returned for one user into the user table, the Member row and the
 * filling batch of template files. ReceivedUserSave finds the user's index and runs the steps in
 * order: class, zones and mode, then card, temporary ID and fingers. A step that fails adds to
 * problems and the later ones still run. Files are only queued here, so their failures arrive
 * through the future that Settle collects.
 */
#include "transfer/received_user.h"

#include "config/whole_number.h"
#include "data/login_masters.h"
#include "data/mod_cardfunction.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "templates/template_file.h"
#include "transfer/card_text.h"

namespace transfer {

namespace {

// A user class is the master bit plus 0 to 127 minutes: a master with 5 minutes is stored as 133,
// anyone else with 5 as 5.
constexpr int32_t kMasterBit = 128;
constexpr int32_t kMostMinutes = 127;

void TakeInfo(int i, const std::optional<enrolment::EnrollRecord>& record,
              const enrolment::UserInfoBlock& info, SavedUser& saved) {
    members::UserTable& t = members::Users();
    const int32_t minutes = info.ints[3];
    if (minutes < 0 || minutes > kMostMinutes) {
        // Added to the master bit it would make (or unmake) a master.
        saved.problems << QStringLiteral("user class %1 not taken").arg(minutes);
    } else {
        // Without the record the master bit is not known: the user keeps the one it has.
        const bool master = record ? record->Word(enrolment::kManagerFlag) != 0
                                   : (NumberText::WholeNumber(t.UserClass[i]) & kMasterBit) != 0;
        // False means the class was not changed; the zones and mode below are taken all the same.
        if (!members::SetUserClass(t, i, QString::number((master ? kMasterBit : 0) + minutes)))
            saved.masterKept = true;
    }
    t.TimeZoneNo1[i] = QString::number(info.ints[0]);
    t.TimeZoneNo2[i] = QString::number(info.ints[1]);
    t.UserMode[i] = QString::number(info.ints[2]);
}

void Rewrite(int i, SavedUser& saved) {
    bool kept = false;
    if (!Mod_Database::fnc_WriteUser(1, i, members::Users().UserID[i], &kept))
        saved.problems << QStringLiteral("the Member row was not written");
    // Or-ed, so that a later rewrite does not wipe out what TakeInfo or an earlier rewrite found.
    saved.masterKept = saved.masterKept || kept;
}

void TakeCard(int i, const enrolment::EnrollRecord& record, SavedUser& saved) {
    members::UserTable& t = members::Users();
    std::string text;
    try {
        // The card type comes from the user table, not from the record. When decoding throws, the
        // return leaves the stored card as it was and skips the rewrite.
        text = Mod_CardFunction::fnc_CardDataToText(
            NumberText::ShortNumber(t.CardType[i]),
            record.Span(enrolment::kCardBytes, enrolment::kCardByteCount));
    } catch (const Mod_CardFunction::CardDataError& e) {
        saved.problems << QStringLiteral("card not decoded: ") + QString::fromUtf8(e.what());
        return;
    }
    const QString decoded = QString::fromStdString(text);
    // Split at the first comma: "1234,56" gives card 1234 and facility 56, and a text without a
    // comma gives an empty facility.
    t.CardID[i] = decoded.section(u',', 0, 0);
    t.FacilityCode[i] = decoded.section(u',', 1);
    saved.cardText = ReceivedCardText(t.CardType[i], t.CardID[i], t.FacilityCode[i]);
    Rewrite(i, saved);
}

void TakeFingers(const QString& userID, const enrolment::EnrollRecord& record,
                 TemplateFile::TemplateBatch& files, SavedUser& saved) {
    const auto unnamed = [&] {
        saved.problems << QStringLiteral("no template file can be named after ") + userID;
    };
    if (AddEnrolledFingers(userID, record, files, unnamed) > 0) saved.fingerMark = true;
}

}  // namespace

SavedUser ReceivedUserSave(const ReceivedBlocks& blocks, const QString& userID, bool withCard,
                           bool withFinger, ReceivedFiles& files) {
    SavedUser saved;
    const int i = members::FindUser(userID);
    if (i == 0) {
        saved.problems << QStringLiteral("not in the user table");
        return saved;
    }
    saved.found = true;
    // Done first, so that the table already holds the new class, zones and mode when a card or
    // temporary ID calls Rewrite.
    if (blocks.info) TakeInfo(i, blocks.record, *blocks.info, saved);
    if (!blocks.record) return saved;
    const enrolment::EnrollRecord& record = *blocks.record;
    if (record.Word(enrolment::kCardFlag) == 1 && withCard) TakeCard(i, record, saved);
    if (record.Word(enrolment::kTempIdWord) == 1) {
        members::UserTable& t = members::Users();
        t.TempId[i] = QStringLiteral("1");
        t.TempIdNumber[i] = QString::number(record.Word(enrolment::kTempIdNumberWord));
        Rewrite(i, saved);
    }
    if (withFinger) {
        TakeFingers(userID, record, files.Filling(), saved);
        // Called straight after this user's files are added, so that the range it closes holds no
        // one else's.
        saved.flushing = files.UserAdded();
    }
    return saved;
}

void SavedUser::Settle() {
    // The user's batch must have been launched by Turn or Drain, or this wait does not end. get()
    // leaves the future invalid, so a second Settle adds nothing.
    if (flushing.valid()) problems << flushing.get();
}

bool UnusedUserCheck(const enrolment::EnrollRecord& record) {
    return record.Word(enrolment::kTempIdWord) == 0 && record.Word(enrolment::kCardFlag) == 0 &&
           record.Word(enrolment::kFirstFingerFlag) == 0 &&
           record.Word(enrolment::kSecondFingerFlag) == 0;
}

}  // namespace transfer
