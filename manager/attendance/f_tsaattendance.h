// F_TSAAttendance: the time-shift attendance window: the editors, twelve report buttons, the
// report dialogs, the engine's run into the result list, and its export.
#pragma once

#include <QDialog>
#include <QList>
#include <array>
#include <functional>

#include "attendance/timeshift_engine.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class F_TSAAttendance : public QDialog, private attendance::AttendanceView {
    Q_OBJECT

  public:
    explicit F_TSAAttendance(QWidget* parent = nullptr);

    void Running();
    void DisplayAll();

    // Shows a dialog modally; tests answer it instead.
    std::function<void(QDialog&)> RunDialog = [](QDialog& dialog) { dialog.exec(); };

    QLineEdit *TextTime = nullptr, *TextDate = nullptr;
    QPushButton* cmdExcel = nullptr;
    std::array<QPushButton*, 6> cmdMainButton{};  // 1..5
    std::array<QPushButton*, 13> cmdSearch{};     // 1..12
    QTabWidget *SSTab_Menu21 = nullptr, *SSTab1 = nullptr, *SSTab_Menu = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LableMessage = nullptr;
    QLabel *SSPanel_Title = nullptr, *SSPanel_PrintTime = nullptr, *SSPanel_Users = nullptr;
    QLabel *SSPanel_StartDay = nullptr, *SSPanel_EndDay = nullptr;
    QTreeWidget* ListViewResult = nullptr;
    QTimer* TimerDelay800 = nullptr;
    attendance::TimeShiftEngine Engine;
    // What the last report asked for, as its dialog wrote it.
    const attendance::TimeShiftReportParams& Params() const { return params_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FirstSizing();
    void SizeColumns();
    void cmdMainButton_Click(int index);
    void cmdSearch_Click(int index);
    void TimerDelay800_Timer();

    void SetMessage(const QString& text) override;
    void SetProgress(int maximum, int value) override;
    void SetBusy(bool busy) override;
    void PumpEvents() override;
    void AddRow(const attendance::AttendanceRow& row) override;

    attendance::TimeShiftReportParams params_;
    bool sized_ = false;
    QList<QTreeWidgetItem*> pending_;
};
