// Receive User: the ticked users read back from the ticked controller into the user table,
// their Member rows and template files.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <future>

#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/login_masters.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "transfer/f_usersend.h"
#include "transfer/received_user.h"

namespace {

// Reads users back from controllers and saves them without holding up the next user until the
// template files are on disk. ReceiveUser, run as the step of RunTickedUsers, fetches a user's two
// blocks, hands them to ReceivedUserSave and queues the result in received_. SettleReceived works
// through the queue from the front and passes users whose files are ready to TellReceived, which
// decides whether they count as done. A user's real outcome may therefore be known only after its
// step has returned, and the queue must be emptied before the pass ends.
constexpr int kAttempts = 3;
constexpr int kStepDelayMs = 5;

QString Handler() {
    return QStringLiteral("cmdGetUser_Click");
}

}  // namespace

void F_UserSend::cmdGetUser_Click() {
    if (running_ || !Ask(cmdGetUser->text() + QStringLiteral(" ?"), QStringLiteral("Confirm")))
        return;
    // Captured by reference in both callbacks, so it has to outlive RunTickedUsers. The pass end
    // settles with all set, which leaves received_ empty for the next controller.
    transfer::ReceivedFiles files;
    RunTickedUsers(
        cmdGetUser,
        [&](ControllerPass& pass, QTreeWidgetItem* row) { return ReceiveUser(pass, row, files); },
        [&](ControllerPass& pass, QTreeWidgetItem*) { SettleReceived(pass, files, true); });
}

F_UserSend::Outcome F_UserSend::ReceiveUser(ControllerPass& pass, QTreeWidgetItem* row,
                                            transfer::ReceivedFiles& files) {
    const int k = pass.k;
    const int32_t machine = site::MachineNumber(k);
    const auto progress = [&] {
        LabelStatus->setText(
            QStringLiteral("Receive User :%1 / %2").arg(pass.done).arg(pass.total));
    };
    progress();
    Mod_GeneralFun::fnc_Delay(kStepDelayMs);
    const QString userID = row->text(kUserID);
    const int32_t number = NumberText::WholeNumber(userID);
    const QString counts = QStringLiteral("Receive : %1 / %2 (");
    transfer::ReceivedBlocks blocks;
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(pass.held, kAttempts, [&](device::TRV9QPC& element) {
            // Zeroed for every read, so a refused read shows nobody's data.
            record_ = {};
            info_ = {};
            // One block is enough for the attempt to succeed. A retry follows only when both were
            // refused, so blocks carries nothing over from an earlier attempt.
            if (element.GetEnrollData(machine, number, record_.ints.data()))
                blocks.record = record_;
            if (element.GetUserInfo(machine, number, info_.ints.data())) blocks.info = info_;
            return blocks.record || blocks.info;
        });
    // Users whose files reached the disk during this exchange; all of them when the pass ends.
    SettleReceived(pass, files, tried != Mod_TQ7000::Tried::Done);
    if (tried == Mod_TQ7000::Tried::NotAcquired) {
        // SettleReceived may have written other users' lines, so the plain count is put back
        // before the error is appended to it.
        progress();
        AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
        LogRunError(Handler(), QStringLiteral("controller ") + ControllerLine(k) +
                                   QStringLiteral(" not acquired"));
        return Outcome::NotAcquired;
    }
    if (tried == Mod_TQ7000::Tried::Failed) {
        // A user the controller will not give ends the whole run.
        const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
        LabelStatus->setText(counts.arg(pass.done).arg(pass.total) + error + u')');
        LogRunError(Handler(), QStringLiteral("user ") + userID +
                                   QStringLiteral(" not read from controller ") +
                                   ControllerLine(k) + QStringLiteral(": ") + error);
        return Outcome::EndRun;
    }

    Received received{userID, number,
                      transfer::ReceivedUserSave(blocks, userID, CheckFilterCard->isChecked(),
                                                 CheckFilterFinger->isChecked(), files),
                      blocks.record && transfer::UnusedUserCheck(*blocks.record)};
    // Refers into received, so it is not to be used once that has been moved into the queue below.
    transfer::SavedUser& saved = received.saved;
    if (saved.cardText) row->setText(kCard, *saved.cardText);
    if (saved.fingerMark && CheckFilterFinger->isChecked())
        row->setText(kFinger, QStringLiteral("Y"));
    // A user with info but no record is still queued, but this problem makes TellReceived report
    // it as failed.
    if (!blocks.record)
        saved.problems.prepend(QStringLiteral("enrolment data refused: ") +
                               Mod_TQ7000::fnc_GetLastErrorText(k));
    // Told after the users before it, whose files may still be on their way to the disk. A
    // close request ends the run after this user: nothing is left to flush behind it.
    received_.push_back(std::move(received));
    SettleReceived(pass, files, switches::CloseRequested());
    // Done only says that the user was read and queued; pass.done, anyFailed and missed change
    // when SettleReceived tells it.
    return Outcome::Done;
}

void F_UserSend::SettleReceived(ControllerPass& pass, transfer::ReceivedFiles& files, bool all) {
    if (all)
        files.Drain();
    else
        files.Turn();
    // Stops at the first user whose files are not ready, even when later ones are, which keeps the
    // order. With A ready, B waiting and C ready, A is told while B and C stay queued.
    while (!received_.empty()) {
        std::future<QStringList>& flushing = received_.front().saved.flushing;
        // A future that is not valid leaves nothing to wait for, and the zero-second wait only
        // asks without blocking.
        if (!all && flushing.valid() &&
            flushing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        Received received = std::move(received_.front());
        received_.pop_front();
        received.saved.Settle();
        if (TellReceived(pass, received) == Outcome::Done) continue;
        // The step has already returned Done for this user, so the failure is entered into the
        // pass here.
        pass.anyFailed = true;
        pass.missed << received.userID;
    }
}

F_UserSend::Outcome F_UserSend::TellReceived(ControllerPass& pass, const Received& received) {
    const QString counts = QStringLiteral("Receive : %1 / %2 (");
    const QStringList& problems = received.saved.problems;
    if (received.unused) {
        LabelStatus->setText(counts.arg(pass.done).arg(pass.total) +
                             QStringLiteral("Unused User ID ! : ") +
                             QStringLiteral("%1").arg(received.number, 8, 10, QChar(u'0')) + u')');
        return Outcome::Failed;
    }
    if (!problems.isEmpty()) {
        LabelStatus->setText(counts.arg(pass.done).arg(pass.total) +
                             problems.join(QStringLiteral("; ")) + u')');
        LogRunError(Handler(), QStringLiteral("user ") + received.userID + QStringLiteral(": ") +
                                   problems.join(QStringLiteral("; ")));
        return Outcome::Failed;
    }
    // Raised on success alone: if two of five users succeeded and the third fails, its line shows
    // 2 / 5.
    ++pass.done;
    QString note;
    // A kept master is a note on a success; the user still counts as done.
    if (received.saved.masterKept) {
        note = QStringLiteral("- ") + members::LastMasterKeptText(received.userID) + u' ';
        LogRunError(Handler(), members::LastMasterKeptText(received.userID));
    }
    LabelStatus->setText(counts.arg(pass.done).arg(pass.total) + QStringLiteral(" Success ") +
                         note + u')');
    return Outcome::Done;
}
