// The main window's controls at their design places: the clock, login label, menu tree and
// photo box on the left, the system and access event lists with the splitter between them,
// and the bottom strip with its buttons, the controller total, the pass progress, the number
// of the controller being polled, the 400 status cells, START and STOP.
#pragma once

#include <QObject>
#include <QRect>
#include <QStringList>

#include "mainscreen/main_layout.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
class StatusCells;

namespace mainscreen {

// The splitter bar: a drag with the left button moves a ghost bar, the release moves the bar.
class SplitterBar;

// Grows a label, never shrinks it below its design size, so that every sample shows whole at
// its font.
void FitLabel(QLabel& label, const QStringList& samples);
// The clock's texts for every month and weekday, of which the widest must fit.
QStringList DateSamples();
QStringList DaySamples();

class MainControls : public QObject {
    Q_OBJECT

  public:
    // Builds every control on host (the window's central widget).
    MainControls(QWidget* host, bool doorOpenServer);

    // The sizing rules for the host's size now (in pixels), keeping the splitter's place.
    void LayOutFor(int widthPixels, int heightPixels);
    // Once, at the first sizing: all cells shown, START and STOP placed.
    void BuildCells(bool startStopShown);
    // The clock texts for now.
    void ShowClock();
    // The clock and login labels made large enough for their widest text at their present
    // font (after the configured font is applied, and after the login label changes).
    void FitLabels();

    QLabel* TextTime;
    QLabel* TextDate;
    QLabel* TextDay;
    QLabel* LabelLogIn;
    QTreeWidget* treeMenu;
    QLabel* ImgPhoto;
    QTabWidget* SSTabSystem;
    QTabWidget* SSTabAccess;
    QTreeWidget* SystemList;  // ListView1 element 1
    QTreeWidget* AccessList;  // ListView1 element 0
    QWidget* pnlHSplit;
    QWidget* picTempHSplit;
    QWidget* SSPanelRight;
    QPushButton* cmdClear;
    QPushButton* cmdScreenLock;
    QPushButton* cmdCMonitor;
    QPushButton* cmdKiosk;
    QLabel* LabelTotalController;
    QProgressBar* ProgressBar1;
    QLabel* pnl_controller;
    StatusCells* picCom;
    QPushButton* cmdStart;  // cmd_proc element 0
    QPushButton* cmdStop;   // cmd_proc element 1

    int splitterTop = 2400;  // twips
    Layout current;

  private:
    void Place(QWidget* w, const QRect& twips);
    void OnSplitterReleased(int top);
    QWidget* host_;
    int widthTwips_ = 0, heightTwips_ = 0;
};

}  // namespace mainscreen
