// F_MainScreen: the main window: its controls and layout, the one-time part of its first
// sizing, START and STOP, the strip's buttons, the clock, the polling timer and the event
// engine, and the close request with its timed close sequence. Other windows reach it through
// the seams of shell/program_seams.h.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <memory>

class EventEngine;
class MainScreenSteps;
class StatePanel;
class F_MainExit;
class F_PanelState;
class PollingLoop;
class TreeEventView;
namespace mainscreen {
class MainControls;
}
class QLabel;
class QTabWidget;
class QTreeWidget;

class F_MainScreen : public QMainWindow {
    Q_OBJECT

  public:
    explicit F_MainScreen(QWidget* parent = nullptr);
    ~F_MainScreen() override;

    void Form_Load();
    // The one-time steps after the first layout.
    void FirstSizingSteps();
    // cancel is always set: the window stays, and the close sequence ends the program.
    void Form_QueryUnload(int16_t& cancel);
    // A close request from outside (a termination signal): as the window's own, but a locked
    // screen does not hold it.
    void CloseFromOutside();
    void TimerCloseDelay_Timer();

    // START (0) and STOP (1).
    void cmd_proc_Click(int index);
    void cmdClear_Click();
    void cmdCMonitor_Click();
    // Brings the door-open request server's window to the front.
    void cmdKiosk_Click();
    // Locks or unlocks the screen, each through a login; with INTER position 2 brings the
    // alarm and state panels to the front instead.
    void cmdScreenLock_Click();
    // Opens the form of the selected menu leaf, polling resting meanwhile.
    void treeMenu_DblClick();
    void Timer1_Timer();

    // True while the one-time steps run (nested modal windows may be open).
    bool Opening() const { return opening_; }
    F_MainExit* ExitWindow() const { return exit_; }

    int16_t FirstSizingDone = 0;
    int16_t CloseTickCount = 0;
    int16_t ScreenLocked = 0;
    QTimer Timer1;
    QTimer EventTimer_Tq7000;
    QTimer TimerCloseDelay;

    QLabel* LabelLogIn = nullptr;
    QLabel* LabelTotalController = nullptr;
    QTreeWidget* treeMenu = nullptr;
    QTabWidget* SSTabSystem = nullptr;
    QTabWidget* SSTabAccess = nullptr;
    QWidget* BottomStrip = nullptr;

    mainscreen::MainControls* controls = nullptr;
    F_PanelState* statePanel = nullptr;
    EventEngine& Engine() { return *engine_; }
    PollingLoop& Polling() { return *loop_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The waits a close request has before its close sequence starts.
    static constexpr int kCloseWaitLoggedMs = 60000;
    // Ticks of the close timer (100 ms) the close waits for a user transfer to end.
    static constexpr int kRunWaitTicks = 80;
    int run_wait_ticks_ = 0;

    void StopTimers();
    void PollingTick();
    // Polling off; the close sequence starts now, or after the pass that is running has stored
    // every record its terminals already dropped.
    void BeginClose();
    void StartCloseSequence();
    // True (and the window closing) when a close request came while the window was opening.
    bool ClosedWhileOpening();

    MainScreenSteps& steps_;
    std::unique_ptr<TreeEventView> view_;
    std::unique_ptr<EventEngine> engine_;
    std::unique_ptr<StatePanel> state_seam_;
    std::unique_ptr<PollingLoop> loop_;
    bool close_after_pass_ = false;
    // Cancel at a lock: the program ends once the running pass has stored what it read.
    bool end_after_pass_ = false;
    F_MainExit* exit_ = nullptr;
    bool opening_ = false;
};
