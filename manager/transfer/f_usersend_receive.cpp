// Receive User: the ticked users read back from the ticked controller into the user table,
// their Member rows and template files.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "config/wait.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "transfer/f_usersend.h"
#include "transfer/received_user.h"
#include "transfer/user_index.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kRetryDelayMs = 10;
constexpr int kStepDelayMs = 5;

}  // namespace

void F_UserSend::cmdGetUser_Click() {
    if (running_ || !Ask(cmdGetUser->text() + QStringLiteral(" ?"), QStringLiteral("Confirm")))
        return;
    const int total = BeginUserRun();
    const QString handler = QStringLiteral("cmdGetUser_Click");

    for (int r = 0; r < ListController->topLevelItemCount(); ++r) {
        const int k = r + 1;
        QTreeWidgetItem* controller = ListController->topLevelItem(r);
        controller->setText(kUserResult, QString());
        ProgressBar1->setValue(0);
        int received = 0;
        if (controller->checkState(0) != Qt::Checked) continue;
        const int32_t machine = site::MachineNumber(k);
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Later);
        for (int u = 0; u < ListUser->topLevelItemCount(); ++u) {
            QTreeWidgetItem* row = ListUser->topLevelItem(u);
            if (row->checkState(0) != Qt::Checked) continue;
            LabelStatusUp->setText(ControllerLine(k));
            LabelStatus->setText(QStringLiteral("Receive User :%1 / %2").arg(received).arg(total));
            Mod_GeneralFun::fnc_Delay(kStepDelayMs);
            const QString userID = row->text(kUserID);
            const int32_t number = transfer::WholeNumber(userID);
            transfer::ReceivedBlocks blocks;
            bool acquired = true;
            for (int attempt = 1; attempt <= kAttempts; ++attempt) {
                if (!held.Acquire() || !element) {
                    AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
                    acquired = false;
                    break;
                }
                // Zeroed for every read, so a refused read shows nobody's data.
                record_ = {};
                info_ = {};
                if (element->GetEnrollData(machine, number, record_.ints.data()))
                    blocks.record = record_;
                if (element->GetUserInfo(machine, number, info_.ints.data())) blocks.info = info_;
                if (blocks.record || blocks.info) break;
                if (attempt < kAttempts) {
                    Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
                    continue;
                }
                const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
                LabelStatus->setText(
                    QStringLiteral("Receive : %1 / %2 (").arg(received).arg(total) + error + u')');
                LogRunError(handler, QStringLiteral("user ") + userID +
                                         QStringLiteral(" not read from controller ") +
                                         ControllerLine(k) + QStringLiteral(": ") + error);
                held.Release();
                running_ = false;
                AllButtonEnabled(1);
                return;
            }
            if (!acquired) {
                LogRunError(handler, QStringLiteral("controller ") + ControllerLine(k) +
                                         QStringLiteral(" not acquired"));
                break;
            }

            transfer::SavedUser saved = transfer::ReceivedUserSave(
                blocks, userID, CheckFilterCard->isChecked(), CheckFilterFinger->isChecked());
            if (saved.cardText) row->setText(kCard, *saved.cardText);
            if (saved.fingerMark && CheckFilterFinger->isChecked())
                row->setText(kFinger, QStringLiteral("Y"));
            if (!blocks.record)
                saved.problems.prepend(QStringLiteral("enrolment data refused: ") +
                                       Mod_TQ7000::fnc_GetLastErrorText(k));
            const QString counts = QStringLiteral("Receive : %1 / %2 (");
            if (blocks.record && transfer::UnusedUserCheck(*blocks.record)) {
                LabelStatus->setText(counts.arg(received).arg(total) +
                                     QStringLiteral("Unused User ID ! : ") +
                                     QStringLiteral("%1").arg(number, 8, 10, QChar(u'0')) + u')');
            } else if (!saved.problems.isEmpty()) {
                LabelStatus->setText(counts.arg(received).arg(total) +
                                     saved.problems.join(QStringLiteral("; ")) + u')');
                LogRunError(handler, QStringLiteral("user ") + userID + QStringLiteral(": ") +
                                         saved.problems.join(QStringLiteral("; ")));
            } else {
                ++received;
                LabelStatus->setText(counts.arg(received).arg(total) +
                                     QStringLiteral(" Success )"));
            }
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        }
        held.Release();
    }
    running_ = false;
    AllButtonEnabled(1);
    Complete(cmdGetUser);
}
