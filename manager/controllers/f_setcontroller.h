// F_SetController: service commands for the site's controllers. Restart of the ticked ones and
// a fire-state clear of all; behind the service lock, firmware upgrade and memory or event
// clear of the ticked ones.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>

#include "config/device_wait.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class F_SetController : public DeviceWindow {
    Q_OBJECT

  public:
    // How long OK stays disabled after a refused ID or password.
    static constexpr int kLockRetryMs = 2000;
    // Columns of ListController.
    enum Column { LVNo, LVID, LVName, LVresult };

    explicit F_SetController(QWidget* parent = nullptr);

    // Inverts every row's tick (a double-click on the frame around the list).
    void Frame2_DblClick();

    // Chooses the firmware file: an open-file dialog in `folder` by default.
    std::function<QString(QWidget* parent, const QString& folder)> ChooseFirmwareFile;
    QString FirmwareFile() const { return firmware_; }

    QGroupBox* Frame2 = nullptr;
    QTreeWidget* ListController = nullptr;
    QLineEdit* txtID = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QGroupBox* Frame3 = nullptr;
    QPushButton* cmdAP = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdMemClear = nullptr;
    QPushButton* cmdEventClear = nullptr;
    QPushButton* cmRestart = nullptr;
    QPushButton* cmdFireClear = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* cmdExit = nullptr;
    // Gives OK back after a refusal; public so that a test can shorten it.
    QTimer LockRetryTimer;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();
    void cmdOK_Click();
    void cmRestart_Click();
    void cmdFireClear_Click();
    void cmdAP_Click();
    void cmdStart_Click();
    void cmdMemClear_Click();
    void cmdEventClear_Click();
    bool Ticked(int row) const;
    void SetTicked(int row, bool on);
    void SetResult(int row, const QString& text);
    // Runs `act` on every ticked row, the bar raised after every row.
    void ForTicked(const std::function<void(int row)>& act);

    QLabel* lblLabels_0 = nullptr;
    QLabel* lblLabels_1 = nullptr;
    QString firmware_;
};
