// F_SetSpecialFunction: the six special-function schedules of Setup.INI, edited, saved and sent
// to the ticked controllers.
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <cstdint>

#include "config/device_wait.h"

class F_SetSpecialFunction : public DeviceWindow {
    Q_OBJECT

  public:
    static constexpr int kDayLightRows = 4, kDoorModeRows = 10, kBellRows = 20, kAutoDoorRows = 6,
                         kAutoFkeyRows = 5, kNoActKeys = 4;
    static constexpr int kSendWaitSeconds = 2;

    explicit F_SetSpecialFunction(QWidget* parent = nullptr);

    void DisplayAll();
    // Starts the wait display; the form stays locked until the bar is full. Not blocking.
    void DelayTimeRoutine(int16_t seconds);
    // True from the start of a send to the end of its wait.
    bool Busy() const { return busy_; }

    void cmdSave_Click();
    void CmdSend_Click();
    void cmdControllerListSelect_Click();

    // Control arrays are indexed from 1; element 0 is unused.
    template <int N>
    using Boxes = std::array<QComboBox*, N + 1>;

    QGroupBox* Frame2 = nullptr;  // schedules
    QGroupBox* Frame3 = nullptr;  // controllers
    QTreeWidget* ListController = nullptr;
    QPushButton* cmdControllerListSelect = nullptr;
    QLabel* LabelControllerTotal = nullptr;
    QComboBox* cboSelectItem = nullptr;
    QPushButton* CmdSend = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The tick of the send wait; its interval may be shortened (tests), the program uses 1000.
    QTimer TimerDelay1000;
    QTabWidget* SSTab2 = nullptr;
    std::array<QDateEdit*, kDayLightRows + 1> DTPickerDate_DL{};
    std::array<QTimeEdit*, kDayLightRows + 1> DTPickerTime_DL{};
    Boxes<kDoorModeRows> CboDayType_DM{}, CboStimeH_DM{}, CboStimeM_DM{}, CboEtimeH_DM{},
        CboEtimeM_DM{}, CboDoorMode_DM{};
    Boxes<kBellRows> CboDayType_BT{}, CboStimeH_BT{}, CboStimeM_BT{}, CboBellAlarmSec_BT{};
    Boxes<kAutoDoorRows> CboDayType_AD{}, CboStimeH_AD{}, CboStimeM_AD{}, CboEtimeH_AD{},
        CboEtimeM_AD{};
    Boxes<kAutoFkeyRows> CboDayType_AF{}, CboStimeH_AF{}, CboStimeM_AF{}, CboEtimeH_AF{},
        CboEtimeM_AF{}, CboAutoFunKey_AF{};
    Boxes<kNoActKeys> cboFuncKey_NA{};
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdExit = nullptr;

  signals:
    void waitFinished();

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void Form_Load();
    void TimerDelay1000_Timer();
    void SetActionsEnabled(bool on);
    void ListController_ItemCheck();

    bool selectAll_ = true;
    bool busy_ = false;
    // The last send: what went, to how many controllers, and those it could not acquire.
    QString sentWhat_;
    int tried_ = 0;
    QStringList unreached_;
    bool refreshing_ = false;  // DisplayAll's own changes must not run it again
};
