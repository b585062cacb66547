// Enroll User: every ticked user to every ticked controller, with card, fingers, user info and
// (by the settings) the name; a "UserEnroll" event and the site's send mark per user sent.
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <exception>

#include "config/mod_generalfun.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "config/wait.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "engine/after_pass_jobs.h"
#include "engine/event_engine.h"
#include "integration/mobile_request.h"
#include "transfer/f_usersend.h"
#include "transfer/user_data_load.h"
#include "transfer/user_index.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kRetryDelayMs = 10;
const QString kDuplicateText = QStringLiteral("Double access to FP(or CARD) data");

}  // namespace

struct F_UserSend::SendRun {
    Mod_TQ7000::HeldController& held;
    int total = 0;
    int sent = 0;
};

void F_UserSend::cmdEnrollUser_Click() {
    if (running_ || !Ask(cmdEnrollUser->text() + QStringLiteral(" ?"), QStringLiteral("Confirm")))
        return;
    running_ = true;
    AllButtonEnabled(0);
    const SetupConfig& setup = Setup();
    const bool mobileView =
        InterOn(setup, 5) && cmdView->property("tag").toString() == QLatin1String("V");
    const int total = TickedUsers();
    ProgressBar1->setRange(0, qMax(total, 1));
    ProgressBar1->setValue(0);

    for (int r = 0; r < ListController->topLevelItemCount(); ++r) {
        const int k = r + 1;
        QTreeWidgetItem* controller = ListController->topLevelItem(r);
        controller->setText(kUserResult, QString());
        ProgressBar1->setValue(0);
        if (controller->checkState(0) != Qt::Checked) continue;
        Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Later);
        SendRun run{held, total, 0};
        bool anyFailed = false;
        for (int u = 0; u < ListUser->topLevelItemCount(); ++u) {
            QTreeWidgetItem* row = ListUser->topLevelItem(u);
            if (row->checkState(0) != Qt::Checked) continue;
            LabelStatusUp->setText(ControllerLine(k));
            if (mobileView) {
                if (!held.Acquire()) {
                    AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
                    break;
                }
                Mod_Process::MobileMemberRequest() = row->text(kUserID);
                jobs_.fnc_tb_door_view(engine_);
                Mod_Process::MobileMemberRequest().clear();
                continue;
            }
            Outcome outcome = Outcome::Failed;
            try {
                outcome = SendUser(run, k, row);
            } catch (const std::exception& e) {
                LogRunError(QStringLiteral("cmdEnrollUser_Click"),
                            QStringLiteral("user ") + row->text(kUserID) +
                                QStringLiteral(" on controller ") + ControllerLine(k) +
                                QStringLiteral(": ") + QString::fromUtf8(e.what()));
            }
            if (outcome == Outcome::NotAcquired) {
                anyFailed = true;
                break;
            }
            if (outcome == Outcome::Failed) anyFailed = true;
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        }
        if (!held.Release()) anyFailed = true;
        if (!mobileView) {
            controller->setCheckState(0, anyFailed ? Qt::Checked : Qt::Unchecked);
            controller->setText(kUserResult, QStringLiteral("%1 / %2").arg(run.sent).arg(total));
        }
    }
    running_ = false;
    AllButtonEnabled(1);
    Complete(cmdEnrollUser);
}

F_UserSend::Outcome F_UserSend::SendUser(SendRun& run, int k, QTreeWidgetItem* row) {
    const SetupConfig& setup = Setup();
    const QString userID = row->text(kUserID);
    const int32_t machine = site::MachineNumber(k);
    const int32_t number = transfer::WholeNumber(userID);
    device::TRV9QPC* element = device::TRV9QPC1().Element(k);
    const QString handler = QStringLiteral("cmdEnrollUser_Click");
    const QString who =
        QStringLiteral("user ") + userID + QStringLiteral(" on controller ") + ControllerLine(k);
    const auto failed = [&](const QString& error) {
        LabelStatus->setText(
            QStringLiteral("Send : %1 / %2  (UserID: ").arg(run.sent).arg(run.total) + userID +
            QStringLiteral(") : ") + error);
        LogRunError(handler, who + QStringLiteral(" not sent: ") + error);
        return Outcome::Failed;
    };

    bool sent = false;
    for (int attempt = 1; attempt <= kAttempts && !sent; ++attempt) {
        if (!run.held.Acquire() || !element) {
            AppendStatus(u'(' + Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
            LogRunError(handler, who + QStringLiteral(": controller not acquired"));
            return Outcome::NotAcquired;
        }
        const transfer::BuiltUser built = transfer::UserDataLoad(
            userID, CheckFilterCard->isChecked(), CheckFilterFinger->isChecked(), record_, info_);
        if (built.status == transfer::BuildStatus::NoUser)
            return failed(QStringLiteral("not in the user table"));
        if (built.status == transfer::BuildStatus::BadClass)
            return failed(QStringLiteral("its user class is not a whole number"));
        if (attempt == 1)
            for (const QString& note : built.leftOut)
                LogRunError(handler, who + QStringLiteral(" sent without: ") + note);
        transfer::EnrollRecord recordBuffer = record_;
        transfer::UserInfoBlock infoBuffer = info_;
        bool recordOk;
        if (InterOn(setup, 9)) {
            QString cardText = row->text(kCard).section(u',', 0, 0);
            recordOk =
                element->SetEnrollDataString(machine, number, recordBuffer.ints.data(), cardText);
        } else {
            recordOk = element->SetEnrollData(machine, number, recordBuffer.ints.data());
        }
        const QString recordError = Mod_TQ7000::fnc_GetLastErrorText(k);
        if (recordError == kDuplicateText) WriteDuplicateLine(k, row);
        const bool infoOk = element->SetUserInfo(machine, number, infoBuffer.ints.data());
        if (recordOk && infoOk) {
            sent = true;
            ++run.sent;
            LabelStatus->setText(QStringLiteral("Send : %1 / %2 (").arg(run.sent).arg(run.total) +
                                 Mod_TQ7000::fnc_GetLastErrorText(k) + u')');
        } else if (attempt < kAttempts) {
            Mod_GeneralFun::fnc_Delay(kRetryDelayMs);
        } else {
            failed(recordOk ? Mod_TQ7000::fnc_GetLastErrorText(k) : recordError);
        }
    }
    if (!sent) return Outcome::Failed;

    bool done = true;
    if (setup.DisplayNameInController != 0) {
        QString name = row->text(kName);
        done = element->SetUserName(machine, number, name) ||
               element->SetUserName(machine, number, name);
        if (!done) LogRunError(handler, who + QStringLiteral(": name not taken"));
    }
    RouteUserEvent(engine::kUserEnroll, QStringLiteral("UserEnroll"), k,
                   QStringLiteral("%1").arg(number, 8, 10, QChar(u'0')), row->text(kName),
                   row->text(kDept), {});
    if (InterOn(setup, 8)) MarkMemberSent(userID);
    return done ? Outcome::Sent : Outcome::Failed;
}

void F_UserSend::WriteDuplicateLine(int k, QTreeWidgetItem* row) {
    const QDateTime now = engine_.Clock().Now();
    const QString folder = ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("PhotoLog"));
    QDir().mkpath(folder);
    QFile file(ProgramFolder::Join(
        folder,
        QStringLiteral("dupFP_") + now.toString(QStringLiteral("yyyy")) + QStringLiteral(".txt")));
    if (!file.open(QIODevice::Append)) {
        LogRunError(QStringLiteral("cmdEnrollUser_Click"),
                    QStringLiteral("cannot append to ") + file.fileName());
        return;
    }
    const QString line = now.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")) +
                         QStringLiteral(" :") + site::Controllers().ID[k] + QStringLiteral(", ") +
                         QString::number(transfer::WholeNumber(row->text(kUserID))) + u' ' +
                         row->text(kName) + u' ' + row->text(kCard) + QStringLiteral("\r\n");
    file.write(line.toUtf8());
}

void F_UserSend::MarkMemberSent(const QString& userID) {
    QSqlDatabase db = Mod_Database::MainConnection();
    QSqlQuery find(db);
    find.prepare(
        QStringLiteral("SELECT UserID, rsstate, srdate, srtime FROM Member WHERE "
                       "UserID = ?"));
    find.bindValue(0, userID);
    if (!find.exec()) {
        LogRunError(QStringLiteral("cmdEnrollUser_Click"), find.lastError().text());
        return;
    }
    if (!find.next()) return;  // a user without a row keeps no mark
    const QDateTime now = engine_.Clock().Now();
    QSqlQuery update(db);
    update.prepare(
        QStringLiteral("UPDATE Member SET rsstate = ?, srdate = ?, srtime = ? WHERE "
                       "UserID = ?"));
    update.bindValue(0, QStringLiteral("0"));
    update.bindValue(1, now.toString(QStringLiteral("yyyy-MM-dd")));
    update.bindValue(2, now.toString(QStringLiteral("HH:mm:ss")));
    update.bindValue(3, userID);
    if (!update.exec())
        LogRunError(QStringLiteral("cmdEnrollUser_Click"), update.lastError().text());
}

void F_UserSend::RouteUserEvent(int level, const QString& name, int k, const QString& userID,
                                const QString& userName, const QString& dept, const QString& desc) {
    EventRecord& e = engine_.Event();
    const QDateTime now = engine_.Clock().Now();
    e.UserIndex = 0;
    e.EventType = QStringLiteral("SYS");
    e.EventDate = now.toString(QStringLiteral("yyyy-MM-dd"));
    e.EventTime = now.toString(QStringLiteral("HH:mm:ss"));
    e.EventPlace = site::Controllers().ControllerName[k];
    e.EventName = name;
    e.EventUserID = userID;
    e.EventUserName = userName;
    e.EventUserDept = dept;
    e.EventDoorMode = e.EventDoorState = e.EventFunKeyName = QStringLiteral("None");
    e.EventDesc =
        desc.isEmpty() ? QStringLiteral("by PC (") + userID + u':' + userName + u')' : desc;
    engine_.Router().Route(level);
}
