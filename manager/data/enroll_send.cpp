/*
 * Sends one user to one controller, with building and sending kept apart. The build finds the
 * user, makes the record and logs what had to be left out; the send takes hold of the controller,
 * tries several times and returns the outcome. The built user is only read while sending, so one
 * build can serve several controllers and its omissions are logged once.
 */
#include "data/enroll_send.h"

#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/enroll_put.h"
#include "data/enroll_record.h"
#include "data/site_tables.h"
#include "data/transfer_log.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "templates/template_file.h"

namespace Mod_Database {

namespace {

using Mod_TQ7000::HeldController;

// Goes to TryOnController as its limit and into the log line of a failed send, so both change
// together.
constexpr int kAttempts = 4;

// The phrase follows the file's path in the log line. Record, BareTemplate and Missing would give
// an empty text, but PutFingers does not list them as left out.
QString StatusText(TemplateFile::ReadStatus status) {
    switch (status) {
        case TemplateFile::ReadStatus::Unreadable:
            return QStringLiteral("cannot be read");
        case TemplateFile::ReadStatus::BadLength:
            return QStringLiteral("is neither 1416 nor 1404 bytes long");
        case TemplateFile::ReadStatus::BadMagic:
            return QStringLiteral("does not begin with the record's magic");
        case TemplateFile::ReadStatus::BadChecksum:
            return QStringLiteral("fails its checksum");
        default:
            return {};
    }
}

// Built holds only the reason for a missing card, so the card's own values are read from the table
// again: i must still be the entry that built was made from.
void LogLeftOut(int i, const enrolment::Built& built) {
    const QString routine = QStringLiteral("fnc_SendEnrollUser");
    const members::UserTable& t = members::Users();
    if (built.card_left_out)
        LogError(routine, QStringLiteral("user %1: card ID \"%2\" with facility code "
                                         "\"%3\" cannot be sent as card type %4 (%5); "
                                         "sent without a card")
                              .arg(t.UserID[i], t.CardID[i], t.FacilityCode[i], t.CardType[i],
                                   *built.card_left_out));
    for (const enrolment::LeftOutFinger& f : built.fingers_left_out)
        LogError(routine, QStringLiteral("template file ") + QString::fromStdString(f.path) + u' ' +
                              StatusText(f.status) +
                              QStringLiteral("; user sent without this finger"));
}

}  // namespace

std::optional<enrolment::Built> BuildEnrollUser(const QString& userID) {
    const int i = members::FindUser(userID);
    if (i == 0) return std::nullopt;
    // Empty rules mean ClassRule::Rounded, under which FromUserTable always returns options, so
    // the result can be dereferenced directly. ClassRule::Whole would need a test for nullopt
    // first.
    std::optional<enrolment::Built> built =
        enrolment::Build(*enrolment::FromUserTable(i, userID, {}));
    LogLeftOut(i, *built);
    return built;
}

SendOutcome SendEnrollUser(int k, const QString& userID,
                           const std::optional<enrolment::Built>& user) {
    // Decided before the controller is touched, so an unknown user takes no hold and costs no
    // attempts.
    if (!user)
        return {false,
                QStringLiteral("user ") + userID + QStringLiteral(" is not in the user table")};
    const enrolment::Built& built = *user;
    const QString routine = QStringLiteral("fnc_SendEnrollUser");
    const QString who = QStringLiteral("user ") + userID;
    const int32_t machine = site::MachineNumber(k);
    const int32_t number = NumberText::WholeNumber(userID);
    // A temporary-ID record goes without user info.
    const enrolment::PutRules rules{.info = built.record.Word(enrolment::kTempIdWord) == 0
                                                ? enrolment::InfoAfter::Always
                                                : enrolment::InfoAfter::Never};
    HeldController held(k, Mod_TQ7000::Acquisition::Later);
    // Each try puts the record and the user info again, and counts as done only when both
    // succeeded. Under InfoAfter::Never the info counts as true, so the record alone decides.
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(held, kAttempts, [&](device::TRV9QPC& element) {
            return enrolment::PutOnTerminal(element, machine, number, built.record, built.info,
                                            rules)
                .Done();
        });
    if (tried == Mod_TQ7000::Tried::Done) return {true, {}};
    // Logged while still held: giving the controller back would replace its last error.
    LogDeviceError(routine, k,
                   who + (tried == Mod_TQ7000::Tried::NotAcquired
                              ? QStringLiteral(" not sent: did not enable controller")
                              : QStringLiteral(" not sent after %1 attempts").arg(kAttempts)));
    // The return value is made before held is destroyed, so the error text is still the one this
    // send left.
    return {false, DeviceErrorForLog(k)};
}

SendOutcome fnc_SendEnrollUser(int k, const QString& userID) {
    return SendEnrollUser(k, userID, BuildEnrollUser(userID));
}

}  // namespace Mod_Database
