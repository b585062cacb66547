// F_SetHoliday: the site's holidays (HolidayTable), kept in the database and sent to every
// controller's holiday table.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "config/device_wait.h"

class QDateEdit;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

class F_SetHoliday : public DeviceWindow {
    Q_OBJECT

  public:
    // The program waits this long after a send.
    static constexpr int kSendWaitSeconds = 3;

    explicit F_SetHoliday(QWidget* parent = nullptr);

    // option 1 rebuilds the list; 2 sets the button states only.
    void HolidayDisplay(int option);
    // Starts the wait of n seconds; it ends on the timer's ticks, not in a nested loop.
    void DelayTimeRoutine(int n);
    // From the start of a send to the end of its wait.
    bool Sending() const { return sending_; }

    QListWidget* List1 = nullptr;
    QLineEdit* Text_HolidayName = nullptr;
    QDateEdit* DTPicker1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* cmdSend = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // Public so that a test can shorten the tick.
    QTimer* TimerDelay1000 = nullptr;

  signals:
    void SendFinished();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdUpdate_Click();
    void CmdSend_Click();
    void ButtonCancel_Click();
    void TimerDelay1000_Timer();
    void HolidayBufferClear();
    void SendToControllers();
    void ReportUnsent();
    void SetActionsEnabled(bool on);
    void EndSend();

    QGroupBox* Frame3 = nullptr;
    QLabel* lblLabels_1 = nullptr;
    QLabel* lblLabels_3 = nullptr;
    bool sending_ = false;
    // The controllers of a send in progress that reached none of them, told when it ends.
    QStringList unreached_;
    int tried_ = 0;  // controllers the last send went to
};
