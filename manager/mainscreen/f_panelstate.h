// F_PanelState: creates and connects one device-control element per controller and shows each
// controller's connection state; hides itself once it is done.
#pragma once

#include <QColor>
#include <QDialog>
#include <functional>

#include "config/device_wait.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

class F_PanelState : public DeviceWindow {
    Q_OBJECT

  public:
    explicit F_PanelState(QWidget* parent = nullptr);
    ~F_PanelState() override;

    // Creates the elements that do not exist yet and connects every controller.
    void CheckAvailableControllers();
    // Column 5 of row k; red text while a ping outage of the controller is recorded (INTER 4).
    void WriteConnection(int k, const QString& text);

    // The main window's status cell of a controller, coloured when its ping fails.
    std::function<void(int k, QColor colour)> statusCellColour;
    // The alarm panel beside which "Scan ON" places this panel, when it is shown.
    std::function<QWidget*()> alarmPanel;

    QTableWidget* grid() const { return MSHFlexGrid1; }
    QProgressBar* progress() const { return ProgressBar1; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Timer1_Timer();
    void cmdOK_Click();
    void cmdStart_Click();
    void cmdStop_Click();
    void FirstSizing();
    void SetCell(int row, int column, const QString& text);
    void ColourRow(int row, QColor colour);

    QTableWidget* MSHFlexGrid1;
    QLabel* Label1;
    QLabel* LabelType;
    QProgressBar* ProgressBar1;
    QPushButton* cmdStart;
    QPushButton* cmdStop;
    QPushButton* cmdOK;
    QTimer* Timer1;
    bool sized_ = false;
};
