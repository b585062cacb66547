/*
 * Reads the log of one ticked controller, lists it, and on request compares the listed rows with
 * the stored history and adds what is not there. ReadLog fetches the records and AddLogRow turns
 * each into a row. The insert later takes its data back from the cells' texts, not from the
 * controller, so the format of the cells is part of the contract between the two. place_ carries
 * the controller's name from the read to the insert, and busy_ keeps read, insert and Exit from
 * overlapping. All of it runs on the window's thread, which lets only painting and other non-input
 * events in between steps.
 */
#include "history/f_viewaccess.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <span>

#include "config/controller_list_frame.h"
#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "history/log_reconcile.h"

namespace {

using Mod_LanguageTable::Text;

constexpr ControllerListFrame::Column kEventColumns[] = {
    {"LVDate", 30}, {"LVID", 15}, {"LVName", 25}, {"LVDepartment", 15}, {"LVFuncCode", 15}};

// Pads to two digits: 7 gives "07". A longer number is left whole, not cut.
QString Two(int32_t n) {
    return QString::number(n).rightJustified(2, u'0');
}

// Restores the pointer however a step ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

F_ViewAccess::F_ViewAccess(QWidget* parent) : DeviceWindow(parent), ControllerListFrame(this) {
    setObjectName(QStringLiteral("F_ViewAccess"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    ListEvent = AddLists(QStringLiteral("ListEvent"),
                         [this](QTreeWidgetItem* item) { ListController_ItemCheck(item); });
    cmdViewAccessList = NamedButton(this, "cmdViewAccessList");
    cmdListPrint = NamedButton(this, "cmdListPrint");
    cmdCheckInsert = NamedButton(this, "cmdCheckInsert");
    cmdCheckInsert->setText(QStringLiteral("Check and Insert"));
    cmdExit = NamedButton(this, "cmdExit");
    AddStatus();
    LayOut({cmdViewAccessList, cmdListPrint, cmdCheckInsert, cmdExit}, 2, cmdListPrint);

    Form_Load();

    connect(cmdViewAccessList, &QPushButton::clicked, this, [this] { cmdViewAccessList_Click(); });
    connect(cmdCheckInsert, &QPushButton::clicked, this, [this] { cmdCheckInsert_Click(); });
    // Exit is refused while a read or an insert is under way, since both work on this window's
    // widgets until they end.
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        if (!busy_) reject();
    });
    connect(ListEvent->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListEvent_ColumnClick(section + 1); });
}

void F_ViewAccess::Form_Load() {
    Mod_MutiLanguage::SetLanguage_ViewAccess(this);
    ApplyFormFont(this);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    // Both buttons work on listed rows, so they stay off until a read has brought some.
    cmdListPrint->setEnabled(false);
    cmdCheckInsert->setEnabled(false);

    if (layout()) layout()->activate();  // the lists' widths are known from here
    SetControllerColumns(510);
    SetResultColumns({Text(168), Text(105), Text(102), Text(125), Text(158)}, kEventColumns, 102);

    const site::ControllerTable& c = site::Controllers();
    const int count = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    // Controllers are added from 1 without gaps, so list row i is controller i + 1. The read
    // button relies on this to find the number again.
    for (int k = 1; k <= count; ++k) AddController(k, c.ID[k], c.ControllerName[k]);
    RefreshControllerChecks();
}

// A read needs exactly one ticked controller and no work in progress. As busy_ is part of the
// test, call this again whenever it changes.
void F_ViewAccess::RefreshControllerChecks() {
    cmdViewAccessList->setEnabled(ShowTicks() == 1 && !busy_);
}

void F_ViewAccess::ListController_ItemCheck(QTreeWidgetItem* clicked) {
    TickOnly(clicked);
    RefreshControllerChecks();
}

void F_ViewAccess::cmdViewAccessList_Click() {
    if (busy_) return;
    busy_ = true;
    for (QPushButton* b : {cmdExit, cmdViewAccessList, cmdListPrint, cmdCheckInsert})
        b->setEnabled(false);
    ListEvent->clear();
    rowCount_ = 0;
    // A read that lists nothing says 0, not the count of an earlier read.
    ShowRowCount();
    LabelStatus->setText(QStringLiteral("-----"));
    // Rows count from 0 and controllers from 1: a tick in row 2 reads controller 3. The loop ends
    // at the first tick.
    for (int i = 0; i < ListController->topLevelItemCount(); ++i) {
        if (ListController->topLevelItem(i)->checkState(0) == Qt::Checked) {
            ReadLog(i + 1);
            break;
        }
    }
    // Must come before RefreshControllerChecks, which would otherwise leave the read button off.
    busy_ = false;
    if (rowCount_ != 0) {
        cmdListPrint->setEnabled(true);
        cmdCheckInsert->setEnabled(true);
    }
    cmdExit->setEnabled(true);
    RefreshControllerChecks();
}

void F_ViewAccess::ReadLog(int k) {
    const device::ControllerHandle c = device::Resolve(k);
    // machine_ and place_ are set before anything can fail. After a failed read no rows are
    // listed, so the insert button stays off and place_ is not used.
    machine_ = static_cast<int16_t>(c.machine);
    place_ = c.name.trimmed();
    device::TRV9QPC* control = c.element;
    // The hold lasts until Release or the end of the method, so each early return gives the
    // controller back. No controller is read unless both the hold and the control object are
    // there.
    Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
    if (!held || !control) {
        LabelStatus->setText(Mod_TQ7000::fnc_GetLastErrorText(k));
        return;
    }
    if (!control->StartReadGeneralLogData(machine_)) return;  // given back on the way out
    bool read = false;
    {
        LabelStatus->setText(QStringLiteral("Reading..."));
        WaitCursor wait;
        read = control->ReadGeneralLogData(machine_) != device::False;
    }
    // Stays visible only when the read failed: after a good one the next status replaces it at
    // once.
    LabelStatus->setText(Mod_TQ7000::fnc_GetLastErrorText(k));
    // The records are in the control now; the controller is not needed to list them.
    held.Release();
    if (!read) return;
    LabelStatus->setText(QStringLiteral("Getting..."));
    // The loop below keeps the thread busy, so the new status must be painted now. User input is
    // kept out, so no click can start anything here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    {
        WaitCursor wait;
        std::array<int32_t, 12> v{};
        int32_t number = 0;
        // The list does not repaint for each added row, which would slow down a long log. Updates
        // must be turned on again after the loop, or the list would stay as it was.
        ListEvent->setUpdatesEnabled(false);
        // Each call fills the twelve values with the next record, and False ends the loop.
        // AddLogRow uses them by position, so their order here must not change.
        while (control->GetGeneralLogData(machine_, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                          v[8], v[9], v[10], v[11]) != device::False)
            AddLogRow(++number, v);
        ListEvent->setUpdatesEnabled(true);
    }
    LabelStatus->setText(QStringLiteral("Read GLogData OK"));
}

void F_ViewAccess::AddLogRow(int32_t, const std::array<int32_t, 12>& v) {
    // Other records are neither listed nor counted, so the total shown can be lower than the
    // number of records fetched.
    if (v[1] != 1) return;
    // Bits 8 to 15 of the second carry the photo flag.
    const int32_t second = v[11] & 0xFF;
    // An impossible date such as 2024-02-30 fails isValid and is put together from its numbers, in
    // the same layout as a valid one, so that the cell can still be split later.
    const QDate date(v[6], v[7], v[8]);
    // A date the controller got wrong is listed as it came; it is never written.
    const QString day = date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd"))
                                       : QString::number(v[6]).rightJustified(4, u'0') + u'-' +
                                             Two(v[7]) + u'-' + Two(v[8]);
    // The number is padded to eight digits before the lookup: 1234 becomes "00001234".
    const QString id = QString::number(v[0]).rightJustified(8, u'0');
    const members::UserTable& t = members::Users();
    // An index of 0 or less means that no user has this ID. The row is still listed, with Text(37)
    // as its name and department.
    const int index = members::FindUser(id);
    const QString name = index > 0 ? t.DisplayName[index] : Text(37);
    const QString department = index > 0 ? t.Department[index] : Text(37);
    // The record counts keys from 0, the names from 1: value 0 takes name 1. The sum is made in 64
    // bits so that the largest value cannot overflow, and a key out of range gives an empty text.
    const int64_t key = int64_t{v[4]} + 1;
    const QString fkey = key >= 1 && key <= kFunctionKeys
                             ? Setup().FunctionKeyNames[static_cast<size_t>(key)]
                             : QString();
    // One blank must part date and time, and the column order must stay: the insert splits the
    // first cell at that blank and reads the others by number. The list owns the new item.
    new QTreeWidgetItem(ListEvent, {day + u' ' + Two(v[9]) + u':' + Two(v[10]) + u':' + Two(second),
                                    id, name, department, fkey});
    ++rowCount_;
    ShowRowCount();
}

void F_ViewAccess::ShowRowCount() {
    LabelUserTotal->setText(Text(28) + Text(157) + QStringLiteral(" : ") +
                            QString::number(rowCount_));
}

void F_ViewAccess::cmdCheckInsert_Click() {
    if (busy_) return;
    busy_ = true;
    cmdExit->setEnabled(false);
    const int rows = ListEvent->topLevelItemCount();
    // One step more than there are rows, so the bar fills only after the last row: three rows take
    // it to 3 of 4, and the end sets 4.
    ProgressBar1->setRange(0, rows + 1);
    ProgressBar1->setValue(0);
    int32_t inserted = 0, failed = 0;
    // Counts the failures by reason, so that many rows failing alike give one log entry.
    QMap<QString, int32_t> reasons;
    {
        WaitCursor wait;
        // One reconciler serves all rows. It and the wait cursor end with this block, before the
        // message is shown.
        history::HistoryReconciler reconciler(place_);
        for (int r = 0; r < rows; ++r) {
            ProgressBar1->setValue(r + 1);
            const QTreeWidgetItem* item = ListEvent->topLevelItem(r);
            const QString when = item->text(0);
            // In "2024-03-05 07:08:09" the blank is at 10: the first ten characters are the date,
            // and the time starts at 11. The time is cut or padded to exactly eight characters.
            const qsizetype blank = when.indexOf(u' ');
            history::LogRow row{when.left(blank), when.mid(blank + 1).left(8).leftJustified(8),
                                item->text(1),    item->text(2),
                                item->text(3),    item->text(4)};
            QString reason;
            // A row already present is counted nowhere, so inserted and failed together can be
            // fewer than rows. The reason is used for failed rows alone.
            switch (reconciler.Reconcile(row, reason)) {
                case history::HistoryReconciler::Outcome::Written:
                    ++inserted;
                    break;
                case history::HistoryReconciler::Outcome::Present:
                    break;
                case history::HistoryReconciler::Outcome::Failed:
                    ++failed;
                    ++reasons[reason];
                    break;
            }
            LabelUserTotal->setText(
                Text(28) + Text(157) + QStringLiteral(" : ") + QString::number(rows) +
                QStringLiteral(" / ") + QString::number(r + 1) + QStringLiteral(" ==> ") +
                row.date + QStringLiteral(": ") + row.time + QStringLiteral(": ") + row.user_id +
                QStringLiteral(": ") + row.user_name + QStringLiteral(": ") + row.function_key);
            // Lets the bar and the label paint after each row. Clicks and keys made meanwhile wait
            // until the loop is over.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        ProgressBar1->setValue(ProgressBar1->maximum());
    }
    // The name and the reason go into one arg call, so that a percent sign and digit in the name
    // is not taken for the place of the reason.
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        mdl_function::fnc_ErrorLog({0,
                                    QStringLiteral("%1 granted events of %2 not saved: %3")
                                        .arg(it.value())
                                        .arg(place_, it.key()),
                                    QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_ViewAccess - SaveHistory_err"));
    QString text;
    if (inserted > 0)
        text = QStringLiteral(
                   " New granted Events was Saved in History database \r\r Insert "
                   "Count = ") +
               QString::number(inserted);
    else if (failed == 0)
        text = QStringLiteral(" There is no new event");
    // Rows may be inserted and others fail in the same run, and then both parts are shown. Each
    // failure has entered a reason, so firstKey has one to return: the first in text order, not
    // the most frequent.
    if (failed > 0) {
        if (!text.isEmpty()) text += QStringLiteral("\r\r");
        text += QStringLiteral(" Not saved = ") + QString::number(failed) + QStringLiteral(" : ") +
                reasons.firstKey();
    }
    ShowMessage(text, QString(), MsgButtons::Ok,
                failed > 0 ? MsgIcon::Warning : MsgIcon::Information);
    // Cleared after ShowMessage has returned, so that Exit and a new read are refused until then.
    busy_ = false;
    cmdExit->setEnabled(true);
}

void F_ViewAccess::ListEvent_ColumnClick(int column) {
    SortResults(column);
}

// QDialog's own handling of Escape calls reject() directly, which would go past the busy_ test
// that Exit makes.
void F_ViewAccess::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the only way out
    QDialog::keyPressEvent(event);
}
