// Enroll User: every ticked user to every ticked controller, with card, fingers, user info and
// (by the settings) the name; a "UserEnroll" event and the site's send mark per user sent.
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <exception>
#include <optional>

#include "config/mod_generalfun.h"
#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/enroll_put.h"
#include "data/member_rows.h"
#include "data/site_link.h"
#include "data/site_tables.h"
#include "engine/event_engine.h"
#include "engine/system_event.h"
#include "transfer/f_usersend.h"
#include "transfer/user_data_load.h"

namespace {

// Sends ticked users to ticked controllers through RunTickedUsers, with SendUser as the step.
// SendUser gets a user's blocks from BuildOnce, puts them on the terminal with a limited number of
// attempts, then sets the name, routes the event and marks the member as sent where the settings
// ask for it. BuildOnce keeps the blocks in built_ for the following controllers and takes them
// from ahead_ when they were read in advance; both are set up and dropped by cmdEnrollUser_Click
// around the run. In the mobile request view none of this is used, and the site link is asked for
// each user instead.
constexpr int kAttempts = 3;
// About 3 KB a user: a run to many controllers of the largest user table keeps the first
// users' blocks and builds the rest again for each controller.
constexpr size_t kBuiltKept = 8192;

}  // namespace

void F_UserSend::cmdEnrollUser_Click() {
    if (running_ || !Ask(cmdEnrollUser->text() + QStringLiteral(" ?"), QStringLiteral("Confirm")))
        return;
    // Both conditions are needed: the site setting and the V tag on cmdView, which marks the
    // request view as showing.
    const bool mobileView =
        InterOn(Setup(), 5) && cmdView->property("tag").toString() == QLatin1String("V");
    if (mobileView) {
        // The site's job enrols each requested member; the pass only holds the controller.
        RunTickedUsers(
            cmdEnrollUser,
            [this](ControllerPass& pass, QTreeWidgetItem* row) {
                if (!pass.held.Acquire()) {
                    AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(pass.k) + u')');
                    return Outcome::NotAcquired;
                }
                // The request names the user but no controller, and the step returns Done without
                // learning how the enrolment went.
                site_.MobileMemberRequest(row->text(kUserID));
                return Outcome::Done;
            },
            [](ControllerPass&, QTreeWidgetItem*) {});
        return;
    }
    // Kept blocks are recognised by user ID and the two filter boxes alone, so blocks of an
    // earlier run would be sent again even if the user had been edited since.
    built_.clear();
    QStringList ticked;
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r)
        if (const QTreeWidgetItem* row = ListUser->topLevelItem(r);
            row->checkState(0) == Qt::Checked)
            ticked << row->text(kUserID);
    // Gets the ticked IDs in list order and the same two filter flags that BuildOnce later passes
    // to Take.
    ahead_.emplace(std::move(ticked), CheckFilterCard->isChecked(), CheckFilterFinger->isChecked());
    RunTickedUsers(
        cmdEnrollUser,
        [this](ControllerPass& pass, QTreeWidgetItem* row) {
            try {
                // A standard exception costs this one user and the run goes on; without the catch
                // it would leave through RunTickedUsers and skip the clean-up after it.
                return SendUser(pass, row);
            } catch (const std::exception& e) {
                LogRunError(QStringLiteral("cmdEnrollUser_Click"),
                            QStringLiteral("user ") + row->text(kUserID) +
                                QStringLiteral(" on controller ") + ControllerLine(pass.k) +
                                QStringLiteral(": ") + QString::fromUtf8(e.what()));
                return Outcome::Failed;
            }
        },
        [](ControllerPass& pass, QTreeWidgetItem* controller) {
            // Left ticked when its last user failed or it was not reached, so that another
            // press sends again there; the completion box names every failure.
            controller->setCheckState(0,
                                      pass.lastDone && pass.reached ? Qt::Unchecked : Qt::Checked);
            // The count can fall short although the tick is cleared: if the third of five users
            // fails and the last succeeds, the row shows 4 / 5 unticked.
            controller->setText(kUserResult,
                                QStringLiteral("%1 / %2").arg(pass.done).arg(pass.total));
        });
    ahead_.reset();
    built_.clear();
}

// Returns a reference to an entry of built_, which stays valid while others are added, or to
// unkept_, which the next user beyond the limit overwrites. The caller should copy what it needs
// at once.
const F_UserSend::BuiltBlocks& F_UserSend::BuildOnce(const QString& userID) {
    const bool withCard = CheckFilterCard->isChecked();
    const bool withFinger = CheckFilterFinger->isChecked();
    auto kept = built_.find(userID);
    if (kept != built_.end() && kept->second.withCard == withCard &&
        kept->second.withFinger == withFinger)
        return kept->second;
    // An entry built with other filter flags is rebuilt in place. A new user gets an entry while
    // fewer than kBuiltKept are held; with 8192 kept, the next one goes to unkept_ and is built
    // again for each controller.
    BuiltBlocks& b = kept != built_.end()         ? kept->second
                     : built_.size() < kBuiltKept ? built_[userID]
                                                  : unkept_;
    b.withCard = withCard;
    b.withFinger = withFinger;
    if (std::optional<transfer::LoadedUser> loaded =
            ahead_ ? ahead_->Take(userID, withCard, withFinger) : std::nullopt) {
        // Assigns only the LoadedUser part, so the two flags set above stay as they are.
        static_cast<transfer::LoadedUser&>(b) = std::move(*loaded);
    } else {
        b.user = transfer::UserDataLoad(userID, withCard, withFinger, b.record, b.info);
    }
    return b;
}

// The attempt callback reports in two ways: ended is set when it has decided and already told the
// outcome, while error keeps the text of the latest refusal, told only once the attempts are over.
F_UserSend::Outcome F_UserSend::SendUser(ControllerPass& pass, QTreeWidgetItem* row) {
    const SetupConfig& setup = Setup();
    const int k = pass.k;
    const QString userID = row->text(kUserID);
    const int32_t machine = site::MachineNumber(k);
    const int32_t number = NumberText::WholeNumber(userID);
    const QString handler = QStringLiteral("cmdEnrollUser_Click");
    const QString who =
        QStringLiteral("user ") + userID + QStringLiteral(" on controller ") + ControllerLine(k);
    const auto failed = [&](const QString& error) {
        LabelStatus->setText(
            QStringLiteral("Send : %1 / %2  (UserID: ").arg(pass.done).arg(pass.total) + userID +
            QStringLiteral(") : ") + error);
        LogRunError(handler, who + QStringLiteral(" not sent: ") + error);
        return Outcome::Failed;
    };

    bool built = false;
    bool cardLeftOut = false;
    std::optional<Outcome> ended;  // the user's outcome, when an attempt decided it
    QString error;
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(pass.held, kAttempts, [&](device::TRV9QPC& element) {
            // Built once: a retry sends the same record, the template files are not read again.
            if (!built) {
                // Copied into the members because the reference may point to unkept_; retries then
                // send these copies.
                const BuiltBlocks& blocks = BuildOnce(userID);
                record_ = blocks.record;
                info_ = blocks.info;
                const transfer::BuiltUser& user = blocks.user;
                if (user.status == transfer::BuildStatus::NoUser)
                    ended = failed(QStringLiteral("not in the user table"));
                if (user.status == transfer::BuildStatus::BadClass)
                    ended = failed(QStringLiteral("its user class is not a whole number"));
                // Another attempt would meet the same user data, so it stops here.
                if (ended) return Mod_TQ7000::Try::Stop;
                for (const QString& note : user.leftOut)
                    LogRunError(handler, who + QStringLiteral(" sent without: ") + note);
                cardLeftOut = user.cardLeftOut;
                // Set after the notes, so that a retry does not log them a second time.
                built = true;
            }
            // A terminal that did not answer the record is not asked for the info too.
            enrolment::PutRules rules{.info = enrolment::InfoAfter::RecordAnswered};
            // Only the part before the first comma is passed on: a card column of 123,456 gives
            // 123.
            if (InterOn(setup, 9)) rules.card_text = row->text(kCard).section(u',', 0, 0);
            const enrolment::PutResult put =
                enrolment::PutOnTerminal(element, machine, number, record_, info_, rules);
            const bool recordOk = put.record;
            const bool infoOk = put.info;
            const int32_t recordCode = put.record_code;
            if (recordCode == device::kDoubleAccess) WriteDuplicateLine(k, row);
            int32_t code = recordCode;
            // record_code says nothing about a refused info block, so the device is asked for its
            // last error instead.
            if (recordOk && !infoOk) element.GetLastError(machine, code);
            // Stops because a retry would send the same blocks, again without the card. pass.done
            // is not raised.
            if (recordOk && infoOk && cardLeftOut) {
                // The terminal holds the user but not the card it should open with.
                ended = failed(QStringLiteral("sent without its card"));
                return Mod_TQ7000::Try::Stop;
            }
            if (recordOk && infoOk) {
                ++pass.done;
                LabelStatus->setText(
                    QStringLiteral("Send : %1 / %2 (").arg(pass.done).arg(pass.total) +
                    Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
                return Mod_TQ7000::Try::Done;
            }
            error = device::DeviceErrorText(recordOk ? code : recordCode);
            // A user costs at most one exchange's deadline with a terminal that stopped
            // answering; the next user tries it again.
            return device::Unanswered(code) ? Mod_TQ7000::Try::Stop : Mod_TQ7000::Try::Retry;
        });
    if (tried == Mod_TQ7000::Tried::NotAcquired) {
        AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
        LogRunError(handler, who + QStringLiteral(": controller not acquired"));
        return Outcome::NotAcquired;
    }
    // Comes before the Failed test: failed() has already written this outcome, and a second call
    // would log it again with an empty error.
    if (ended) return *ended;
    if (tried == Mod_TQ7000::Tried::Failed) return failed(error);

    // The pass still holds the controller here, so the element can be used directly after the
    // attempts.
    device::TRV9QPC* element = device::TRV9QPC1().Element(k);
    bool done = true;
    if (setup.DisplayNameInController != 0) {
        QString name = row->text(kName);
        // The second call is made only if the first one fails.
        done = element->SetUserName(machine, number, name) ||
               element->SetUserName(machine, number, name);
        if (!done) LogRunError(handler, who + QStringLiteral(": name not taken"));
    }
    // Reached once per user, after record and info were taken. A refused name does not hold back
    // the event or the mark, although the step then returns Failed with the user already counted
    // in pass.done.
    RouteUserEvent(engine::kUserEnroll, QStringLiteral("UserEnroll"), k,
                   QStringLiteral("%1").arg(number, 8, 10, QChar(u'0')), row->text(kName),
                   row->text(kDept), {});
    if (InterOn(setup, 8)) MarkMemberSent(userID);
    return done ? Outcome::Done : Outcome::Failed;
}

void F_UserSend::WriteDuplicateLine(int k, QTreeWidgetItem* row) {
    // Read once, so the year in the file name and the time in the line agree even at the turn of
    // the year.
    const QDateTime now = engine_.Clock().Now();
    const QString folder = ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("PhotoLog"));
    QDir().mkpath(folder);
    QFile file(ProgramFolder::Join(
        folder,
        QStringLiteral("dupFP_") + now.toString(QStringLiteral("yyyy")) + QStringLiteral(".txt")));
    // Also catches a folder that could not be created, as the result of mkpath is not looked at.
    if (!OpenRegularFile(file, QIODevice::Append)) {
        LogRunError(QStringLiteral("cmdEnrollUser_Click"),
                    QStringLiteral("cannot append to ") + file.fileName());
        return;
    }
    // The ID is written as a number, without leading zeros: 00000042 becomes 42. The line end is
    // spelled out because the file is not opened in text mode.
    const QString line = now.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")) +
                         QStringLiteral(" :") + site::Controllers().ID[k] + QStringLiteral(", ") +
                         QString::number(NumberText::WholeNumber(row->text(kUserID))) + u' ' +
                         row->text(kName) + u' ' + row->text(kCard) + QStringLiteral("\r\n");
    file.write(line.toUtf8());
}

void F_UserSend::MarkMemberSent(const QString& userID) {
    QString error;
    // A failed mark is only logged; the user stays counted as sent.
    if (!Mod_Database::MarkMemberSent(userID, engine_.Clock().Now(), error))
        LogRunError(QStringLiteral("cmdEnrollUser_Click"), error);
}

// Uses the ID as given, so callers pad it themselves. An empty desc is replaced by a text made
// from ID and name, such as by PC (00000042:Name).
void F_UserSend::RouteUserEvent(int level, const QString& name, int k, const QString& userID,
                                const QString& userName, const QString& dept, const QString& desc) {
    engine_.Router().Route(
        level, engine::SystemEvent(engine_.Clock(),
                                   {.place = site::Controllers().ControllerName[k],
                                    .name = name,
                                    .user_id = userID,
                                    .user_name = userName,
                                    .user_dept = dept,
                                    .desc = desc.isEmpty() ? QStringLiteral("by PC (") + userID +
                                                                 u':' + userName + u')'
                                                           : desc}));
}
