// Delete User and Delete All User: ticked users, or every user, removed from the ticked
// controllers; a "UserDelete" event for each removal the controller confirms.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <optional>

#include "config/wait.h"
#include "config/whole_number.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "engine/event_engine.h"
#include "transfer/f_usersend.h"

namespace {

// Removes users from the ticked controllers, either the ticked users one at a time or everybody
// with one call per controller. cmdDeleteUser_Click leaves the walk over controllers and users to
// RunTickedUsers and supplies DeleteUser as its step, whose Outcome says how the walk goes on.
// cmdDeleteAll_Click has no users to walk, so it runs its own controller loop and does the
// locking, progress and unlocking itself. Both reach the device through TryOnController, and both
// refuse to start while running_ is set.
constexpr int kAttempts = 3;
constexpr int kStepDelayMs = 5;

}  // namespace

void F_UserSend::cmdDeleteUser_Click() {
    if (running_ || !Ask(cmdDeleteUser->text() + QStringLiteral(" ?"), QStringLiteral("CONFIRM")))
        return;
    RunTickedUsers(
        cmdDeleteUser,
        [this](ControllerPass& pass, QTreeWidgetItem* row) { return DeleteUser(pass, row); },
        [](ControllerPass& pass, QTreeWidgetItem* controller) {
            // A failed user keeps its controller ticked, so another press goes there again.
            controller->setCheckState(0, pass.anyFailed ? Qt::Checked : Qt::Unchecked);
        });
}

// Counts a user as done in two cases: the controller confirms the removal, or it answers kNotDone
// because it did not hold the user. Only the first routes an event, since only then was something
// removed. Another code fails the attempt, which TryOnController may repeat.
F_UserSend::Outcome F_UserSend::DeleteUser(ControllerPass& pass, QTreeWidgetItem* row) {
    const QString handler = QStringLiteral("cmdDeleteUser_Click");
    const int k = pass.k;
    const int32_t machine = site::MachineNumber(k);
    Mod_GeneralFun::fnc_Delay(kStepDelayMs);
    const QString userID = row->text(kUserID);
    const int32_t number = NumberText::WholeNumber(userID);
    const QString counts = QStringLiteral("Delete : %1 / %2 (");
    int32_t code = 0;
    const Mod_TQ7000::Tried tried =
        Mod_TQ7000::TryOnController(pass.held, kAttempts, [&](device::TRV9QPC& element) {
            const bool deleted = element.DeleteEnrollData(machine, number);
            // The code of this very call: an older one must not pass for "not held".
            code = 0;
            if (!deleted) element.GetLastError(machine, code);
            if (deleted) {
                ++pass.done;
                LabelStatus->setText(counts.arg(pass.done).arg(pass.total) +
                                     Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
                // The event carries the ID padded to eight digits, so 42 goes out as 00000042.
                const QString id = QStringLiteral("%1").arg(number, 8, 10, QChar(u'0'));
                RouteUserEvent(engine::kUserDelete, QStringLiteral("UserDelete"), k, id,
                               row->text(kName), row->text(kDept), {});
                return true;
            }
            if (code != device::kNotDone) return false;
            ++pass.done;
            LabelStatus->setText(
                QStringLiteral("Delete : %1 / %2 (Success)").arg(pass.done).arg(pass.total));
            return true;
        });
    if (tried == Mod_TQ7000::Tried::Done) return Outcome::Done;
    if (tried == Mod_TQ7000::Tried::NotAcquired) {
        AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
        LogRunError(handler, QStringLiteral("controller ") + ControllerLine(k) +
                                 QStringLiteral(" not acquired"));
        return Outcome::NotAcquired;
    }
    // code still holds what the last attempt got. The error is joined on after both arg calls, so
    // a percent sign in it cannot be taken for a place marker.
    const QString error = device::DeviceErrorText(code);
    LabelStatus->setText(counts.arg(pass.done).arg(pass.total) + error + u')');
    LogRunError(handler, QStringLiteral("user ") + userID +
                             QStringLiteral(" not deleted on controller ") + ControllerLine(k) +
                             QStringLiteral(": ") + error);
    return Outcome::Failed;
}

void F_UserSend::cmdDeleteAll_Click() {
    if (running_ || !Ask(cmdDeleteAll->text() + QStringLiteral(" ?"), QStringLiteral("CONFIRM")) ||
        !Ask(QStringLiteral("Do you really want to delete all users ?"), QStringLiteral("CONFIRM")))
        return;
    int total = 0;
    for (int r = 0; r < ListController->topLevelItemCount(); ++r)
        if (ListController->topLevelItem(r)->checkState(0) == Qt::Checked) ++total;
    // With nothing ticked the maximum is 1, since a QProgressBar ranging from 0 to 0 shows a busy
    // indicator.
    ProgressBar1->setRange(0, qMax(total, 1));
    running_ = true;
    // Held in an optional so that it can be ended before the screen is unlocked and the completion
    // box opens, not at the end of the function.
    std::optional<PacedRunPaint> paced(std::in_place, *this);
    AllButtonEnabled(0);
    ProgressBar1->setValue(0);
    // Nothing of an earlier run may pass for this one's outcome.
    LabelStatus->clear();
    int done = 0;
    bool ended = false;
    QStringList failedControllers;
    for (int r = 0; r < ListController->topLevelItemCount() && !ended; ++r) {
        // Controllers are numbered from 1 in list order: row 0 is controller 1. Sorting this list
        // would send the call to the wrong one.
        const int k = r + 1;
        QTreeWidgetItem* controller = ListController->topLevelItem(r);
        controller->setText(kUserResult, QString());
        if (controller->checkState(0) != Qt::Checked) continue;
        LabelStatusUp->setText(ControllerLine(k));
        Mod_GeneralFun::fnc_Delay(kStepDelayMs);
        const int32_t machine = site::MachineNumber(k);
        Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Later);
        const Mod_TQ7000::Tried tried = Mod_TQ7000::TryOnController(
            held, kAttempts,
            [&](device::TRV9QPC& element) { return element.EmptyEnrollData(machine); });
        if (tried == Mod_TQ7000::Tried::Done) {
            ++done;
            LabelStatus->setText(QStringLiteral("Delete All : %1 / %2 (").arg(done).arg(total) +
                                 Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
            // No single user is meant, so -1 and None fill the user fields, and a description is
            // passed to keep RouteUserEvent from composing one out of them.
            RouteUserEvent(engine::kUserDelete, QStringLiteral("UserDelete"), k,
                           QStringLiteral("-1"), QStringLiteral("None"), QStringLiteral("None"),
                           QStringLiteral("by PC ( All Users) "));
            controller->setCheckState(0, Qt::Unchecked);
            // Moves for emptied controllers alone: with three ticked and one not reached, the bar
            // ends at 2 of 3.
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        } else if (tried == Mod_TQ7000::Tried::NotAcquired) {
            // A controller that cannot be acquired keeps its tick and the loop goes on, unlike a
            // refusal, which ends the run.
            const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
            AppendStatus(u'(' + error + u')');
            failedControllers << NotReachedLine(k, error);
        } else {
            const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
            LabelStatus->setText(QStringLiteral("Delete All : %1 / %2 (").arg(done).arg(total) +
                                 error + u')');
            LogRunError(QStringLiteral("cmdDeleteAll_Click"),
                        QStringLiteral("controller ") + ControllerLine(k) +
                            QStringLiteral(" not emptied: ") + error);
            ended = true;  // the remaining controllers are left as they are
        }
        // Must follow the unticking above: an emptied controller whose release fails gets its tick
        // back.
        if (!held.Release() && !ended) controller->setCheckState(0, Qt::Checked);
    }
    paced.reset();
    running_ = false;
    AllButtonEnabled(1);
    if (!ended) Complete(cmdDeleteAll, 0, 0, failedControllers, total);
}
