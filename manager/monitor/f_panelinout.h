// F_PanelInOut: who is inside which building, department and room, from the Granted events of
// the history; a tree of the places filters the list, which refreshes on a period.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <array>
#include <memory>

#include "engine/engine_clock.h"
#include "monitor/inout_state.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class F_PanelInOut : public QDialog {
    Q_OBJECT

  public:
    explicit F_PanelInOut(QWidget* parent = nullptr, EngineClock& clock = SystemClock());

    // Reads the history since the last run (the last 11 days after DisplayTree), updates the
    // state and rebuilds the list.
    void Run();
    // The tree from InOutConfig, the state cleared, the root chosen.
    void DisplayTree();
    void DisplayAll();
    int16_t CheckIN(int16_t bldg, int16_t dept, int16_t room, const QString& controller,
                    const QString& fkey) const;
    int16_t CheckOUT(int16_t bldg, int16_t dept, int16_t room, const QString& controller,
                     const QString& fkey) const;

    // Public so that a test can drive them.
    void TimerDelay500_Timer();
    void TreeViewController_NodeClick(QTreeWidgetItem* node);
    void ListViewResult_ColumnClick(int section);

    const monitor::InOutUsers& State() const { return *users_; }
    // What the last run read.
    const monitor::InOutReadResult& LastRead() const { return last_read_; }
    int Runs() const { return runs_; }

    // Where the history is read from; by DatabaseType, settable for a test.
    monitor::HistorySource Source;
    monitor::InOutPlaceKey Selected;
    QString SelectedNodeKey;
    int16_t RefreshTicks = 0;

    QFrame* SSPanelSearch = nullptr;
    QLabel* TextTime = nullptr;
    QLabel* TextDate = nullptr;
    QCheckBox* CheckAutoRun = nullptr;
    QComboBox* CboAutoRefresh = nullptr;
    QPushButton* cmdSetup = nullptr;
    QPushButton* cmdExcel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* SSPanel1 = nullptr;
    QTreeWidget* TreeViewController = nullptr;
    QFrame* SSPanelTitle = nullptr;
    QLabel* SSPanel_Bldg = nullptr;
    QLabel* SSPanel_Dept = nullptr;
    QLabel* SSPanel_Room = nullptr;
    QLabel* SSPanel_ReportTime = nullptr;
    QLabel* SSPanel_Total = nullptr;
    QFrame* SSPanelResult = nullptr;
    QTreeWidget* ListViewResult = nullptr;
    QTimer* TimerDelay500 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Form_Load();
    void FirstLayout();
    void cmdSetup_Click();
    void cmdExcel_Click();
    QTreeWidgetItem* FindNode(const QString& key) const;
    void Fill();

    EngineClock& clock_;
    // Shared with the rows of the list, which show it.
    std::shared_ptr<monitor::InOutUsers> users_ = std::make_shared<monitor::InOutUsers>();
    monitor::InOutReadResult last_read_;
    QDate last_run_date_;
    QString last_run_time_;
    bool layout_done_ = false;
    std::array<int16_t, 11> column_sort_order_{};
    int runs_ = 0;
};
