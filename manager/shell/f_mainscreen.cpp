/*
 * Builds the main window, opens the program's parts in a fixed order and runs the polling and the
 * close sequence. The first real sizing queues the opening steps, which stop if a close came in
 * meanwhile; the polling timer starts only after the last of them. From then on PollingTick runs a
 * pass of the loop, whose engine writes to the lists and the status cells. A close request, from
 * the window or from outside, goes through BeginClose: it stops polling, waits for a pass still
 * walking records, and lets TimerCloseDelay shut things down tick by tick.
 */
#include "shell/f_mainscreen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "config/twips.h"
#include "data/controller_hold.h"
#include "data/enroll_send.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/event_engine.h"
#include "engine/event_history.h"
#include "engine/polling_loop.h"
#include "engine/state_panel.h"
#include "engine/system_event.h"
#include "mainscreen/event_list_columns.h"
#include "mainscreen/f_panelstate.h"
#include "mainscreen/main_controls.h"
#include "mainscreen/status_cells.h"
#include "mainscreen/tree_event_view.h"
#include "platform/pump.h"
#include "shell/f_mainexit.h"
#include "shell/f_mainlogin.h"
#include "shell/f_setconfig.h"
#include "shell/menu_tree.h"
#include "shell/program_end.h"
#include "shell/program_seams.h"
#include "shell/program_state.h"
#include "shell/program_steps.h"
#include "shell/session.h"
#include "transfer/enrolled_users.h"

namespace {

// The state panel as the polling pass writes into it.
class PanelStateSeam : public StatePanel {
  public:
    // Forwards to the panel without owning it; the panel, a child of the main window, is destroyed
    // after the polling loop that writes through here.
    explicit PanelStateSeam(F_PanelState& panel) : panel_(panel) {}
    void WriteConnection(int k, const QString& text) override { panel_.WriteConnection(k, text); }
    void ShowPanel() override { panel_.setVisible(true); }

  private:
    F_PanelState& panel_;
};

}  // namespace

// The seams must be filled in before this window is built: steps is dereferenced right here, and
// panels, site and jobs in the body.
F_MainScreen::F_MainScreen(QWidget* parent) : QMainWindow(parent), steps_(*shell::Seams().steps) {
    setObjectName(QStringLiteral("F_MainScreen"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    setFont(font);
    setMinimumSize(TwipsToPixels(mainscreen::kMinSize), TwipsToPixels(mainscreen::kMinSize));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    controls = new mainscreen::MainControls(central, InterOn(Setup(), 1));
    LabelLogIn = controls->LabelLogIn;
    LabelTotalController = controls->LabelTotalController;
    treeMenu = controls->treeMenu;
    SSTabSystem = controls->SSTabSystem;
    SSTabAccess = controls->SSTabAccess;
    BottomStrip = controls->SSPanelRight;

    statePanel = new F_PanelState(this);
    statePanel->statusCellColour = [this](int k, QColor c) { controls->picCom->setColour(k, c); };
    EventWidgets widgets;
    widgets.access = controls->AccessList;
    widgets.system = controls->SystemList;
    widgets.cells = controls->picCom;
    widgets.controller = controls->pnl_controller;
    widgets.progress = controls->ProgressBar1;
    widgets.time = controls->TextTime;
    widgets.date = controls->TextDate;
    widgets.day = controls->TextDay;
    widgets.photo = controls->ImgPhoto;
    // Order matters from here: the engine is given the view, and the loop is given the engine and
    // the seam, so each must exist before the next.
    view_ = std::make_unique<TreeEventView>(widgets);
    engine_ = std::make_unique<EventEngine>(shell::CurrentEvent(), *view_, *shell::Seams().panels,
                                            SystemClock(), *shell::Seams().site);
    engine_->fnc_AutoSaveEnrollUser = &Mod_Database::fnc_AutoSaveEnrollUser;
    engine_->fnc_SendEnrollUser = &Mod_Database::fnc_SendEnrollUser;
    state_seam_ = std::make_unique<PanelStateSeam>(*statePanel);
    loop_ = std::make_unique<PollingLoop>(*engine_, &EventTimer_Tq7000, *state_seam_,
                                          *shell::Seams().jobs);

    connect(controls->cmdStart, &QPushButton::clicked, this, [this] { cmd_proc_Click(0); });
    connect(controls->cmdStop, &QPushButton::clicked, this, [this] { cmd_proc_Click(1); });
    connect(controls->cmdClear, &QPushButton::clicked, this, &F_MainScreen::cmdClear_Click);
    connect(controls->cmdCMonitor, &QPushButton::clicked, this, &F_MainScreen::cmdCMonitor_Click);
    connect(controls->cmdKiosk, &QPushButton::clicked, this, &F_MainScreen::cmdKiosk_Click);
    connect(controls->cmdScreenLock, &QPushButton::clicked, this,
            &F_MainScreen::cmdScreenLock_Click);
    connect(treeMenu, &QTreeWidget::itemDoubleClicked, this, [this] { treeMenu_DblClick(); });

    Timer1.setInterval(100);
    EventTimer_Tq7000.setInterval(100);
    TimerCloseDelay.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &F_MainScreen::Timer1_Timer);
    connect(&EventTimer_Tq7000, &QTimer::timeout, this, &F_MainScreen::PollingTick);
    connect(&TimerCloseDelay, &QTimer::timeout, this, &F_MainScreen::TimerCloseDelay_Timer);

    // Last, because it may start Timer1, whose interval and connection are set above.
    Form_Load();
}

F_MainScreen::~F_MainScreen() {
    // The polling loop waits for its visits in the window's events; no tick may start a pass
    // on it while it goes.
    StopTimers();
    loop_.reset();
    // Created without a parent, so no parent widget deletes it.
    delete exit_;
}

void F_MainScreen::Form_Load() {
    const SetupConfig& config = Setup();
    setWindowTitle(QStringLiteral("[PORTORA-DIRI Version 3.2.2.0] "));
    if (InterOn(config, 5)) steps_.fnc_ReadConnIni();
    // Only an explicit "0" hands the clock to the polling pass; a shorter INTER keeps it here.
    if (InterChar(config, 10) != u'0') Timer1.start();
}

void F_MainScreen::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A window that starts minimised therefore waits with its opening steps until it gets a real
    // size.
    if (isMinimized()) return;
    controls->LayOutFor(width(), height());
    if (FirstSizingDone == 0) {
        FirstSizingDone = 1;
        opening_ = true;
        // Outside the sizing handler, since the steps open modal windows.
        QTimer::singleShot(0, this, &F_MainScreen::FirstSizingSteps);
    }
}

// Runs the opening in the order its parts need: cells and texts, the state panel, the optional
// panels, the login, then polling. An early return leaves out the start of polling at the end.
void F_MainScreen::FirstSizingSteps() {
    const SetupConfig& config = Setup();
    shell::FireAlarmLatched() = 0;
    // The state panel opened below reports its colours into picCom, so the cells are built first.
    controls->BuildCells(InterOn(config, 10));
    Mod_MutiLanguage::SetLanguage_MainScreen(this);
    ApplyFormFont(this, config);
    controls->FitLabels();
    LabelTotalController->setText(Mod_LanguageTable::LanguageTable()[89] + u':' +
                                  QString::number(site::Controllers().ControllerCount));
    MakeEventListColumns(controls->AccessList, AccessEventColumns());
    MakeEventListColumns(controls->SystemList, SystemEventColumns());
    SSTabAccess->setVisible(true);
    treeMenu->setVisible(true);
    BottomStrip->setVisible(true);
    // Lets the window lay itself out and paint before the modal panel opens over it.
    QCoreApplication::processEvents();

    // Shown modally: it connects every controller and hides itself when done.
    statePanel->exec();
    // A modal step runs the event loop, so a close can begin inside it; asking here and after the
    // login keeps the next steps from opening on a closing window.
    if (ClosedWhileOpening()) return;
    steps_.LoadAlarmPanel(*this);
    if (InterOn(config, 1)) {
        shell::KioskDatabasePath() =
            ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("dooropen.mdb"));
        steps_.StartKiosk(*this);
    }
    if (config.ClientEnable != 0) steps_.LoadPanelServer(*this);

    Mod_GeneralFun::fnc_ClearEventRecord(shell::CurrentEvent());
    steps_.ShowLogin(*this);
    if (ClosedWhileOpening()) return;
    // Filled after the login, which sets these values. The timed login without a master, for
    // example, gives "Master LogIn : :None (None)".
    const engine::SystemEventText start{
        .place = QStringLiteral("HOST-PC"),
        .name = QStringLiteral("Start"),
        .user_id = shell::LoginUserID(),
        .user_name = shell::LoginUserName(),
        .desc = shell::LoginPrivilege() + QStringLiteral(" LogIn : :") + shell::LoginUserName() +
                QStringLiteral(" (") + shell::LoginUserID() + u')'};
    try {
        engine_->Router().Route(engine::kMessage, engine::SystemEvent(engine_->Clock(), start));
    } catch (const engine::HistoryError& ex) {
        // A day file that cannot be written loses this line, not the program: the events
        // after it meet the same file and are logged the same way.
        mdl_function::fnc_ErrorLog(
            {0, QString::fromStdString(ex.what()), QStringLiteral("Portora_DUZE")},
            QStringLiteral("F_MainScreen - Form_Load_err"));
    }

    steps_.WriteLoginLabel(*this);
    steps_.setTreeView(*this);
    Mod_GeneralFun::fnc_ClearEventRecord(shell::CurrentEvent());
    if (ClosedWhileOpening()) return;
    // Last of all, so the steps above open their windows before the polling timer is started.
    switches::PollingEnabled() = 1;
    EventTimer_Tq7000.start();
    opening_ = false;
}

// Tells whether the opening must stop, and does what is still due: a close already under way needs
// nothing more, while a request that is only pending gets its close started here.
bool F_MainScreen::ClosedWhileOpening() {
    if (TimerCloseDelay.isActive()) {  // the window's own close, while a step was open
        opening_ = false;
        return true;
    }
    if (!shell::ClosePending()) return false;
    opening_ = false;
    CloseFromOutside();
    return true;
}

void F_MainScreen::Timer1_Timer() {
    controls->ShowClock();
}

void F_MainScreen::cmd_proc_Click(int index) {
    if (index == 0) {
        Mod_GeneralFun::fnc_ClearEventRecord(shell::CurrentEvent());
        switches::PollingEnabled() = 1;
        EventTimer_Tq7000.start();
        statePanel->CheckAvailableControllers();
        return;
    }
    controls->picCom->ResetAll();
    // Flag and timer go off first so that no new pass starts; StopVisits then ends the visits
    // under way, and only after that are the terminals disconnected.
    switches::PollingEnabled() = 0;
    EventTimer_Tq7000.stop();
    loop_->StopVisits();
    Mod_TQ7000::fnc_DisconnectAll();
}

void F_MainScreen::cmdClear_Click() {
    controls->AccessList->clear();
    controls->SystemList->clear();
}

void F_MainScreen::cmdCMonitor_Click() {
    statePanel->hide();
    // Qt applies a changed modality only to a hidden window, so the panel is hidden before this
    // and shown after.
    statePanel->setModal(false);
    statePanel->show();
    statePanel->raise();
}

void F_MainScreen::cmdKiosk_Click() {
    QWidget* kiosk = steps_.Kiosk();
    if (!kiosk) return;
    kiosk->hide();
    kiosk->show();
    kiosk->raise();
}

void F_MainScreen::closeEvent(QCloseEvent* event) {
    int16_t cancel = 0;
    Form_QueryUnload(cancel);
    // Form_QueryUnload leaves cancel at 1 on both of its paths, so the event is ignored each time
    // and the window stays until TimerCloseDelay_Timer ends the program.
    if (cancel != 0) event->ignore();
}

void F_MainScreen::Form_QueryUnload(int16_t& cancel) {
    cancel = 1;
    if (ScreenLocked == 1) {
        ShowMessage(Mod_LanguageTable::LanguageTable()[275]);
        return;
    }
    BeginClose();
}

// Skips the ScreenLocked test, so a request from outside also closes a locked window.
void F_MainScreen::CloseFromOutside() {
    BeginClose();
}

// Goes on in one of two ways: outside a pass the close sequence starts at once; inside one, which
// is possible because a pass lets window events run, only close_after_pass_ is set and PollingTick
// starts the sequence when the pass returns. A second request during that wait stops at the flag.
void F_MainScreen::BeginClose() {
    switches::PollingEnabled() = 0;
    EventTimer_Tq7000.stop();
    // From here on no exchange waits for a slow terminal (one that trickles its answer would
    // hold the close); the records the visits already read are stored before anything closes.
    PlatformSetCancel(1);
    loop_->StopVisits();
    if (!loop_->InPass()) {
        StartCloseSequence();
        return;
    }
    // Inside a record walk: the terminals have already dropped what the walk still holds, so
    // the walk ends first (PollingTick starts the sequence).
    if (close_after_pass_) return;
    close_after_pass_ = true;
    // Writes no more than a log line if the pass is still running after kCloseWaitLoggedMs; the
    // close itself keeps waiting.
    QTimer::singleShot(kCloseWaitLoggedMs, this, [this] {
        if (!close_after_pass_ || !loop_->InPass()) return;
        mdl_function::fnc_ErrorLog({0,
                                    QStringLiteral("the close request waits for the polling "
                                                   "pass to store the records already read"),
                                    QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_MainScreen - Form_QueryUnload"));
    });
}

void F_MainScreen::PollingTick() {
    // Window events can run inside this call, so the two flags below may be set while it is under
    // way; they are read once it has returned. end_after_pass_ goes first and ends the program
    // without the exit window's sequence.
    loop_->EventTimer_Tq7000_Timer();
    if (end_after_pass_) {
        loop_->StopVisits();  // what the visits under way already read is stored first
        shell::EndProgram(0);
        return;
    }
    if (close_after_pass_) StartCloseSequence();
}

// Locks and unlocks through the same login: an accepted one flips ScreenLocked, a rejected one
// ends the program. With switch 2 on, the button does no locking and brings the alarm and state
// panels into view instead.
void F_MainScreen::cmdScreenLock_Click() {
    if (InterOn(Setup(), 2)) {
        QWidget* alarm = steps_.AlarmPanel();
        if (alarm) {
            alarm->setVisible(false);
            alarm->setVisible(true);
            alarm->move(SSTabAccess->x() + 460, SSTabAccess->y() + 400);
        }
        statePanel->setVisible(false);
        statePanel->setVisible(true);
        // An alarm panel at x 500 and 300 wide puts the state panel at 500 + 300 + 160 = 960, on
        // the same y; without a visible one the state panel is not moved.
        if (alarm && alarm->isVisible())
            statePanel->move(alarm->x() + alarm->width() + 160, alarm->y());
        return;
    }
    F_MainLogin login(this);
    if (login.exec() == QDialog::Rejected) {
        if (shell::ClosePending()) return;  // answered by a close request, which runs its own
        // Cancel ends the program; a pass inside which the login was opened stores first.
        if (loop_->InPass()) {
            switches::PollingEnabled() = 0;
            end_after_pass_ = true;
        } else {
            switches::PollingEnabled() = 0;
            loop_->StopVisits();
            shell::EndProgram(0);
        }
        return;
    }
    if (ScreenLocked == 1) {
        ScreenLocked = 0;
        treeMenu->setEnabled(true);
        steps_.setTreeView(*this);
        steps_.WriteLoginLabel(*this);
    } else {
        ScreenLocked = 1;
        treeMenu->setEnabled(false);
        LabelLogIn->setText(Mod_LanguageTable::LanguageTable()[275]);
    }
}

void F_MainScreen::treeMenu_DblClick() {
    QTreeWidgetItem* node = treeMenu->currentItem();
    if (!node || ScreenLocked == 1) return;
    node->setBackground(0, palette().color(QPalette::Active, QPalette::Highlight));
    node->setForeground(0, Qt::white);
    // Polling pauses while an entry is handled; past this line no path returns early, so the
    // switch and the node's colours are set again at the end.
    switches::PollingEnabled() = 0;
    const SetupConfig& config = Setup();
    const shell::MenuEntry* leaf = shell::FindMenuLeaf(shell::MenuKey(*node));
    if (leaf && shell::MenuLeafActive(*leaf, config)) {
        if (leaf->needs_users && members::Users().UserTableCount == 0) {
            ShowMessage(QStringLiteral("[ERROR] User Database is empty"), QStringLiteral("ERROR"),
                        MsgButtons::Ok);
        } else {
            switch (leaf->opener) {
                case shell::MenuOpener::SetConfig: {
                    F_SetConfig form(this);
                    form.exec();
                    break;
                }
                case shell::MenuOpener::StatePanel:
                    cmdCMonitor_Click();
                    break;
                case shell::MenuOpener::ClientMonitor:
                    if (QWidget* server = steps_.ClientMonitor()) {
                        server->setVisible(true);
                        server->setFocus();
                    }
                    break;
                case shell::MenuOpener::Form:
                    steps_.OpenMenuForm(*this, QLatin1String(leaf->key));
                    break;
                case shell::MenuOpener::None:  // not a leaf
                    break;
            }
        }
    }
    // Whatever it was before: after STOP the timer stays off, so no pass runs until START.
    switches::PollingEnabled() = 1;
    node->setBackground(0, Qt::white);
    node->setForeground(0, palette().color(QPalette::Active, QPalette::WindowText));
}

void F_MainScreen::StartCloseSequence() {
    // Also silences the delayed log line of BeginClose, which tests this flag.
    close_after_pass_ = false;
    // A pass that ended on an error turns polling back on; the close keeps it off.
    switches::PollingEnabled() = 0;
    EventTimer_Tq7000.stop();
    if (!TimerCloseDelay.isActive()) TimerCloseDelay.start();  // a second request changes nothing
}

// Runs on 100 ms ticks. While user runs are in progress nothing is closed until kRunWaitTicks
// ticks have passed. The first working tick then disconnects, closes the database and shows the
// exit window, and ticks one to three set the bar to 1, 2 and 3. The fourth, about 400 ms in when
// there was nothing to wait for, ends the program.
void F_MainScreen::TimerCloseDelay_Timer() {
    // A user transfer ends after the user in progress and gives its controllers back first.
    if (CloseTickCount == 0 && switches::RunsInProgress() > 0 && ++run_wait_ticks_ < kRunWaitTicks)
        return;
    if (CloseTickCount == 0) {
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_Database::fnc_DBClose();
        exit_ = new F_MainExit;
        exit_->show();
        exit_->ProgressBar1->setMaximum(3);
    }
    if (CloseTickCount < 3) {
        ++CloseTickCount;
        if (exit_) exit_->ProgressBar1->setValue(CloseTickCount);
        return;
    }
    if (exit_) exit_->close();
    StopTimers();
    shell::EndProgram(0);
}

void F_MainScreen::StopTimers() {
    Timer1.stop();
    EventTimer_Tq7000.stop();
    TimerCloseDelay.stop();
}
