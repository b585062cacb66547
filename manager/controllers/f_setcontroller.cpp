/*
 * Lists the site's controllers with a tick box each and runs service commands on them. Form_Load
 * builds the rows from site::Controllers(), and a row number doubles as the controller number,
 * both counted from 1. Restart works on the ticked rows and the fire clear on all controllers from
 * the start; the firmware and clear buttons stay disabled until cmdOK_Click accepts the ID and
 * password. Firmware takes two steps, cmdAP_Click keeping the path in firmware_ and cmdStart_Click
 * sending it. Commands run one controller at a time on the calling thread, with ProgressBar1
 * showing how far a run over the list has come.
 */
#include "controllers/f_setcontroller.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_pingtest.h"
#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/setup_config.h"
#include "controllers/service_lock.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_transferdata_door.h"
#include "data/site_tables.h"

namespace {

constexpr int32_t kFireDoorCommand = 6;

using Mod_LanguageTable::Text;

// Bounds the stored count so that loops from 1 to RowCount() stay within the table: a count of -1
// gives 0 and no pass, and one above kMaxControllers gives kMaxControllers.
int RowCount() {
    return qBound(0, static_cast<int>(site::Controllers().ControllerCount), site::kMaxControllers);
}

// "002 Door 2" for the lines of a closing box.
QString RowName(int k) {
    // The number goes in first and the name last, so a % sign inside a controller's name is not
    // taken for a place marker.
    return QStringLiteral("%1 %2")
        .arg(k, 3, 10, QLatin1Char('0'))
        .arg(site::Controllers().ControllerName[k]);
}

// Returns an empty string when the operator cancels the dialog, which cmdAP_Click takes as no file
// chosen.
QString DefaultChooser(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("*.bin"));
}

}  // namespace

// Builds the widgets, then wires them, and calls Form_Load last because that fills and disables
// widgets that must exist by then. ChooseFirmwareFile starts as the file dialog and can be
// replaced by the owner.
F_SetController::F_SetController(QWidget* parent)
    : DeviceWindow(parent), ChooseFirmwareFile(DefaultChooser) {
    setObjectName(QStringLiteral("F_SetController"));
    // No control box: Exit closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Auto-default is off because a QDialog otherwise presses such a button when Enter is typed in
    // a line edit, and here that could start a command on the controllers.
    const auto button = [this](const char* name, QWidget* parent_widget) {
        auto* b = new QPushButton(parent_widget);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // QGroupBox has no double-click signal, so eventFilter watches the frame for one.
    Frame2->installEventFilter(this);
    ListController = new QTreeWidget(Frame2);
    ListController->setObjectName(QStringLiteral("ListController"));
    ListController->setRootIsDecorated(false);
    ListController->setMinimumSize(510, 300);
    auto* listLayout = new QVBoxLayout(Frame2);
    listLayout->addWidget(ListController);

    auto* lock = new QGridLayout;
    lblLabels_0 = new QLabel(this);
    lblLabels_0->setObjectName(QStringLiteral("lblLabels_0"));
    lblLabels_1 = new QLabel(this);
    lblLabels_1->setObjectName(QStringLiteral("lblLabels_1"));
    txtID = new QLineEdit(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    for (QLineEdit* box : {txtID, txtPassword}) box->setEchoMode(QLineEdit::Password);
    cmdOK = button("cmdOK", this);
    lock->addWidget(lblLabels_0, 0, 0);
    lock->addWidget(txtID, 0, 1);
    lock->addWidget(lblLabels_1, 1, 0);
    lock->addWidget(txtPassword, 1, 1);
    lock->addWidget(cmdOK, 0, 2, 2, 1);

    Frame3 = new QGroupBox(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    cmdAP = button("cmdAP", Frame3);
    Text2 = new QLineEdit(Frame3);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Text2->setEnabled(false);
    cmdStart = button("cmdStart", Frame3);
    // Each button as wide as its caption: in a grid of equal columns "Select Firmware File" was
    // cut.
    auto* firmwareButtons = new QHBoxLayout;
    firmwareButtons->addWidget(cmdAP);
    firmwareButtons->addWidget(cmdStart);
    auto* firmware = new QVBoxLayout(Frame3);
    firmware->addLayout(firmwareButtons);
    firmware->addWidget(Text2);

    cmdMemClear = button("cmdMemClear", this);
    cmdEventClear = button("cmdEventClear", this);
    cmRestart = button("cmRestart", this);
    cmRestart->setText(QStringLiteral("Restart"));
    cmdFireClear = button("cmdFireClear", this);
    cmdFireClear->setText(QStringLiteral("All Fire Clear"));
    cmdExit = button("cmdExit", this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);

    auto* side = new QVBoxLayout;
    side->addLayout(lock);
    side->addWidget(Frame3);
    for (QPushButton* b : {cmdMemClear, cmdEventClear, cmRestart, cmdFireClear}) side->addWidget(b);
    side->addStretch();
    side->addWidget(cmdExit);
    auto* top = new QHBoxLayout;
    top->addWidget(Frame2, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ProgressBar1);

    LockRetryTimer.setSingleShot(true);
    LockRetryTimer.setInterval(kLockRetryMs);
    // OK comes back only while the lock is closed. cmdOK_Click disables txtID once the lock is
    // open, so the enabled state of txtID tells the two cases apart.
    connect(&LockRetryTimer, &QTimer::timeout, this, [this] {
        if (txtID->isEnabled()) cmdOK->setEnabled(true);  // still locked
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmRestart, &QPushButton::clicked, this, [this] { cmRestart_Click(); });
    connect(cmdFireClear, &QPushButton::clicked, this, [this] { cmdFireClear_Click(); });
    connect(cmdAP, &QPushButton::clicked, this, [this] { cmdAP_Click(); });
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdMemClear, &QPushButton::clicked, this, [this] { cmdMemClear_Click(); });
    connect(cmdEventClear, &QPushButton::clicked, this, [this] { cmdEventClear_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    Form_Load();
}

// The language and the font are applied before the buttons are fitted, since a caption's width
// depends on both.
void F_SetController::Form_Load() {
    Mod_MutiLanguage::SetLanguage_SetController(this);
    ApplyFormFont(this);
    FitButtonsToCaptions(this);
    // These four stay off until the lock opens. cmdOK_Click enables three of them; cmdStart has to
    // wait for cmdAP_Click.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAP, cmdStart, cmdMemClear, cmdEventClear})
        w->setEnabled(false);

    ListController->setHeaderLabels({Text(97), Text(98), Text(194), QStringLiteral("Result")});
    const int width = ListController->minimumWidth();
    const int parts[] = {100, 80, 150, 150};
    // Shares the list's minimum width out in proportion to parts. At 510 the columns get 100, 80,
    // 150 and 150. The multiplication must come first, as 100 / 510 in integers would be 0.
    for (int c = 0; c < 4; ++c) ListController->setColumnWidth(c, width * parts[c] / 510);
    const site::ControllerTable& t = site::Controllers();
    for (int k = 1; k <= RowCount(); ++k) {
        auto* item = new QTreeWidgetItem({QStringLiteral("%1").arg(k, 3, 10, QLatin1Char('0')),
                                          t.ID[k], t.ControllerName[k], QString()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tree draws a box only for an item that has a check state, so the unticked state has
        // to be set explicitly.
        item->setCheckState(LVNo, Qt::Unchecked);
        ListController->addTopLevelItem(item);
    }
}

// Rows count from 1 and tree items from 0, so row 1 is item 0. A row outside the list has no item
// and counts as not ticked; SetTicked and SetResult ignore such a row.
bool F_SetController::Ticked(int row) const {
    const QTreeWidgetItem* item = ListController->topLevelItem(row - 1);
    return item && item->checkState(LVNo) == Qt::Checked;
}

void F_SetController::SetTicked(int row, bool on) {
    if (QTreeWidgetItem* item = ListController->topLevelItem(row - 1))
        item->setCheckState(LVNo, on ? Qt::Checked : Qt::Unchecked);
}

void F_SetController::SetResult(int row, const QString& text) {
    if (QTreeWidgetItem* item = ListController->topLevelItem(row - 1))
        item->setText(LVresult, text);
}

void F_SetController::Frame2_DblClick() {
    for (int row = 1; row <= ListController->topLevelItemCount(); ++row)
        SetTicked(row, !Ticked(row));
}

// Opens the service lock for as long as this window exists; nothing here closes it again. A call
// while OK is disabled does nothing, so the wait after a refusal also holds for a call that does
// not come from a click.
void F_SetController::cmdOK_Click() {
    if (!cmdOK->isEnabled()) return;
    if (!ServiceLock::Matches(txtID->text(), txtPassword->text())) {
        // Each guess costs the guesser; the window stays responsive meanwhile.
        cmdOK->setEnabled(false);
        // Started before the message is shown, so the wait counts from the refusal and not from
        // the closing of the message.
        LockRetryTimer.start();
        ShowMessage(Text(284), Text(272));
        return;
    }
    LockRetryTimer.stop();
    // Disabling txtID also marks the lock as open for the LockRetryTimer handler.
    for (QWidget* w : std::initializer_list<QWidget*>{txtID, txtPassword, cmdOK})
        w->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAP, cmdMemClear, cmdEventClear})
        w->setEnabled(true);
}

// Reads each tick when its row is reached, not all of them beforehand. With 5 rows and 2 and 4
// ticked, act runs for 2 and then 4 while the bar goes from 0 to 5, unticked rows included.
void F_SetController::ForTicked(const std::function<void(int row)>& act) {
    const int rows = ListController->topLevelItemCount();
    ProgressBar1->setRange(0, rows);
    ProgressBar1->setValue(0);
    for (int row = 1; row <= rows; ++row) {
        if (Ticked(row)) act(row);
        ProgressBar1->setValue(row);
    }
}

// Restarts the ticked controllers in list order and writes the outcome in the Result column. A
// ping or restart failure moves on to the next row, but a failed fnc_EnableDevice ends the run. A
// row loses its tick on success only: with 1, 2 and 3 ticked and no ping answer from 2, a second
// press tries 2 alone.
void F_SetController::cmRestart_Click() {
    const int rows = ListController->topLevelItemCount();
    ProgressBar1->setRange(0, rows);
    ProgressBar1->setValue(0);
    const bool tcpip = Setup().ISCommTypeTcpIp == 1;
    for (int i = 1; i <= rows; ++i) {
        if (Ticked(i)) {
            QString result;
            // A serial line has no address to ping.
            if (tcpip && Mod_PingTest::fnc_Ping(site::Controllers().Address[i], 3) != 0) {
                result = QStringLiteral("ping err");
            } else if (!Mod_TQ7000::fnc_EnableDevice(i, false)) {
                // Written here because the return below skips the SetResult at the end of the
                // pass.
                SetResult(i, QStringLiteral("enable err (") + Mod_TQ7000::FailureText(i) + u')');
                return;  // the run ends at a controller that cannot be taken
            } else if (const device::ControllerHandle c = device::Resolve(i);
                       c.element->Restart(c.machine)) {
                // Restarting, it takes itself back; a release now would go nowhere.
                result = QStringLiteral("Restart ok");
                SetTicked(i, false);
            } else {
                // A controller that refused the restart is still running, so the earlier
                // fnc_EnableDevice(i, false) has to be undone here.
                Mod_TQ7000::fnc_EnableDevice(i, true);
                result = QStringLiteral("Restart err");
                SetTicked(i, true);
            }
            SetResult(i, result);
        }
        ProgressBar1->setValue(i);
    }
}

// Goes through all controllers whatever their ticks, and needs no unlocking. A failure is
// collected and the run goes on, so one box at the end names all that were not cleared, one line
// each.
void F_SetController::cmdFireClear_Click() {
    QStringList failed;
    for (int k = 1; k <= RowCount(); ++k) {
        // Declared inside the loop so that the hold lasts for one pass and is gone before the next
        // controller is taken.
        Mod_TQ7000::HeldController held(k, Mod_TQ7000::Acquisition::Now);
        if (!held) {
            failed << RowName(k) + QStringLiteral(": enable err (") + Mod_TQ7000::FailureText(k) +
                          u')';
            continue;
        }
        const device::ControllerHandle c = device::Resolve(k);
        if (!c.element->SetDoorStatus(c.machine, kFireDoorCommand, 0))
            failed << RowName(k) + QStringLiteral(": ") + Mod_TQ7000::FailureText(k);
    }
    const QString caption = cmdFireClear->text();
    if (failed.isEmpty()) {
        ShowMessage(caption + QStringLiteral(" Complete"), QStringLiteral("Complete"),
                    MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    ShowMessage(caption + QStringLiteral(": not cleared\n") + failed.join(u'\n'),
                QStringLiteral("Error"), MsgButtons::Ok, MsgIcon::Warning);
}

// Replaces the earlier choice, also when the dialog is cancelled, which leaves firmware_ empty.
// Once a file is chosen, cmdAP is disabled and cmdStart is the next step.
void F_SetController::cmdAP_Click() {
    const QString folder = ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("Firmware"));
    firmware_ = ChooseFirmwareFile ? ChooseFirmwareFile(this, folder) : QString();
    Text2->setText(firmware_);
    cmdAP->setEnabled(firmware_.isEmpty());
    cmdStart->setEnabled(true);
}

void F_SetController::cmdStart_Click() {
    // cmdStart is enabled even after a cancelled choice, so the empty path is turned away here.
    if (firmware_.isEmpty()) return;
    // Checked once here, so that no controller is sent a file that cannot be read whole.
    QFile file(firmware_);
    if (QFileInfo(firmware_).size() <= 0 || !OpenRegularFile(file, QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("The firmware file is empty or cannot be read:\n") + firmware_,
                    QStringLiteral("Error"), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    // FirmwareUpgrade is given the path and not this open file, so the file is closed before the
    // first controller is served.
    file.close();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cmdStart->setEnabled(false);
    cmdAP->setEnabled(false);
    // The return in this callback ends one row, not the run. After a failure the message is shown
    // and the next ticked row follows.
    ForTicked([this](int i) {
        const device::ControllerHandle c = device::Resolve(i);
        if (c.element && c.element->FirmwareUpgrade(c.machine, firmware_)) return;
        // Override cursors form a stack. The wait cursor is taken off for the message and put back
        // after it, so that the one restore at the end of the run still matches.
        QApplication::restoreOverrideCursor();
        ShowMessage(Mod_TQ7000::FailureText(i), QStringLiteral("Error"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    });
    cmdStart->setEnabled(true);
    cmdAP->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// The ticks stay as they are, here and in cmdEventClear_Click, so a second press repeats the
// command on the same rows.
void F_SetController::cmdMemClear_Click() {
    ForTicked([](int row) { Mod_TransferData::fnc_MemoryClear(row); });
}

void F_SetController::cmdEventClear_Click() {
    ForTicked([](int row) { Mod_TransferData::fnc_EventClear(row); });
}

// The event is handed to the base class in any case, so reacting to the double-click does not by
// itself swallow it.
bool F_SetController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Frame2 && event->type() == QEvent::MouseButtonDblClick) Frame2_DblClick();
    return QDialog::eventFilter(watched, event);
}

// QDialog answers Escape with reject(), which would close the window; other keys keep their usual
// meaning.
void F_SetController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the way out
    QDialog::keyPressEvent(event);
}
