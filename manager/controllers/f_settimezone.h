// F_SetTimezone: the time-zone table, kept in the database and sent to the controllers.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "config/device_wait.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QTimer;

class F_SetTimezone : public DeviceWindow {
    Q_OBJECT

  public:
    // The program's wait after a send.
    static constexpr int kSendWaitSeconds = 2;

    explicit F_SetTimezone(QWidget* parent = nullptr);

    void TimezoneListClear();
    void DisplayAll();
    // Starts the wait; the form stays locked until the last tick, without a nested loop.
    void DelayTimeRoutine(int seconds);

    // Tests shorten the ticks; the program keeps 1000 ms.
    void SetWaitTickMs(int ms);
    // From the start of a send, read or controller delete to the end of its wait.
    bool Busy() const { return busy_; }
    // Refused while busy: a closing form would leave the wait's timer on a dead form.
    void reject() override;

  signals:
    void waitFinished();

  private:
    void Build();
    void FirstClick();
    void PreviousClick();
    void NextClick();
    void LastClick();
    void AddClick();
    void EditClick();
    void DeleteClick();
    void UpdateClick();
    void CancelClick();
    void SendClick();
    void TZinfoClick();
    void DeleteTZClick();
    void TimezoneNoClick(int index);
    void TimerTick();

    void TimezoneInfoDisplay();
    void Lock();
    void Unlock();
    void DisableActions();
    // A controller the senders skipped because it could not be acquired: no box, a line in
    // the error log.
    static void LogUnacquired(int k, const char* procedure);
    // Zones the device table has no slots for, named in one box.
    static void ReportUnsentZones();

    QComboBox* ComboTimezoneNo = nullptr;
    QLineEdit* txtTimezoneName = nullptr;
    std::array<QTimeEdit*, 17> DTPickerTime{};  // 1 to 16
    QPushButton *cmdPreviousEnd = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr,
                *cmdNextEnd = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdEdit = nullptr, *cmdDelete = nullptr, *cmdUpdate = nullptr,
                *cmdCancel = nullptr, *CmdSend = nullptr;
    QComboBox* ComboController = nullptr;
    QPushButton *cmdTZinfo = nullptr, *cmdDeleteTZ = nullptr, *cmdExit = nullptr;
    QTableWidget* GridTZdisplay = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* TimerDelay1000 = nullptr;

    int16_t current_ = 0;
    bool editing_ = false;
    bool adding_ = false;
    bool busy_ = false;
};
