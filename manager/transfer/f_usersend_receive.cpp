// Receive User: the ticked users read back from the ticked controller into the user table,
// their Member rows and template files.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "transfer/f_usersend.h"
#include "transfer/received_user.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kStepDelayMs = 5;

}  // namespace

void F_UserSend::cmdGetUser_Click() {
    if (running_ || !Ask(cmdGetUser->text() + QStringLiteral(" ?"), QStringLiteral("Confirm")))
        return;
    RunTickedUsers(
        cmdGetUser,
        [this](ControllerPass& pass, QTreeWidgetItem* row) { return ReceiveUser(pass, row); },
        [](ControllerPass&, QTreeWidgetItem*) {});
}

F_UserSend::Outcome F_UserSend::ReceiveUser(ControllerPass& pass, QTreeWidgetItem* row) {
    const QString handler = QStringLiteral("cmdGetUser_Click");
    const int k = pass.k;
    const int32_t machine = site::MachineNumber(k);
    LabelStatus->setText(QStringLiteral("Receive User :%1 / %2").arg(pass.done).arg(pass.total));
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
            if (element.GetEnrollData(machine, number, record_.ints.data()))
                blocks.record = record_;
            if (element.GetUserInfo(machine, number, info_.ints.data())) blocks.info = info_;
            return blocks.record || blocks.info;
        });
    if (tried == Mod_TQ7000::Tried::NotAcquired) {
        AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
        LogRunError(handler, QStringLiteral("controller ") + ControllerLine(k) +
                                 QStringLiteral(" not acquired"));
        return Outcome::NotAcquired;
    }
    if (tried == Mod_TQ7000::Tried::Failed) {
        // A user the controller will not give ends the whole run.
        const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
        LabelStatus->setText(counts.arg(pass.done).arg(pass.total) + error + u')');
        LogRunError(handler, QStringLiteral("user ") + userID +
                                 QStringLiteral(" not read from controller ") + ControllerLine(k) +
                                 QStringLiteral(": ") + error);
        return Outcome::EndRun;
    }

    transfer::SavedUser saved = transfer::ReceivedUserSave(
        blocks, userID, CheckFilterCard->isChecked(), CheckFilterFinger->isChecked());
    if (saved.cardText) row->setText(kCard, *saved.cardText);
    if (saved.fingerMark && CheckFilterFinger->isChecked())
        row->setText(kFinger, QStringLiteral("Y"));
    if (!blocks.record)
        saved.problems.prepend(QStringLiteral("enrolment data refused: ") +
                               Mod_TQ7000::fnc_GetLastErrorText(k));
    if (blocks.record && transfer::UnusedUserCheck(*blocks.record)) {
        LabelStatus->setText(counts.arg(pass.done).arg(pass.total) +
                             QStringLiteral("Unused User ID ! : ") +
                             QStringLiteral("%1").arg(number, 8, 10, QChar(u'0')) + u')');
        return Outcome::Failed;
    }
    if (!saved.problems.isEmpty()) {
        LabelStatus->setText(counts.arg(pass.done).arg(pass.total) +
                             saved.problems.join(QStringLiteral("; ")) + u')');
        LogRunError(handler, QStringLiteral("user ") + userID + QStringLiteral(": ") +
                                 saved.problems.join(QStringLiteral("; ")));
        return Outcome::Failed;
    }
    ++pass.done;
    LabelStatus->setText(counts.arg(pass.done).arg(pass.total) + QStringLiteral(" Success )"));
    return Outcome::Done;
}
