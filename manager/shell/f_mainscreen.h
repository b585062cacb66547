// F_MainScreen: the main window as far as the start and the end of the program need it: its
// load, the one-time part of its first sizing, and the close request with its timed close
// sequence. Its layout and the windows it opens are stand-ins (later_steps.h).
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <cstdint>

class F_MainExit;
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
    void TimerCloseDelay_Timer();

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

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void StopTimers();

    F_MainExit* exit_ = nullptr;
    bool opening_ = false;
};
