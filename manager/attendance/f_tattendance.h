// F_TAttendance: the simple attendance window: the user selection, the IN and OUT choices and
// typical times, the day-by-day sheet of first IN and last OUT, and its export.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "attendance/simple_attendance.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

class F_TAttendance : public QDialog, private attendance::SimpleAttendanceView {
    Q_OBJECT

  public:
    explicit F_TAttendance(QWidget* parent = nullptr);
    ~F_TAttendance() override;

    void DisplayAll();
    void SelectionPerson();

    QDateEdit *DTPickerStart = nullptr, *DTPickerEnd = nullptr;
    QComboBox *ComboAttFKey = nullptr, *ComboAttController = nullptr;
    QComboBox *ComboLeaFkey = nullptr, *ComboLeaController = nullptr;
    QComboBox *CboTypicalH = nullptr, *CboTypicalM = nullptr;
    QComboBox *CboLTypicalH = nullptr, *CboLTypicalM = nullptr;
    QCheckBox *CheckWeekDay = nullptr, *CheckPersonAll = nullptr, *CheckDept = nullptr,
              *CheckPos = nullptr;
    QComboBox *ComboDept = nullptr, *ComboPos = nullptr;
    QTreeWidget *ListViewUser = nullptr, *ListViewResult = nullptr;
    QLabel* SSPanelSelectedNum = nullptr;
    // What the last search passed over or why it failed; empty when all was read.
    QLabel* LabelStatus = nullptr;
    QPushButton *cmdSearch = nullptr, *cmdExcel = nullptr, *cmdClear = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLineEdit *TextDate = nullptr, *TextTime = nullptr;
    QTimer* TimerDelay800 = nullptr;

    // 1-based row of the user list clicked since the last refresh; 0 when none.
    int16_t ClickedUserRow = 0;
    // By user index: true when the user is in the selection.
    std::vector<bool> UserSelected;
    attendance::SimpleAttendance Sheet;

  public slots:
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Form_Load();
    void FirstSizing();
    void cmdSearch_Click();
    void cmdClear_Click();
    void TimerDelay800_Timer();
    attendance::SimpleAttendanceParams Params() const;

    void SetProgress(int maximum, int value) override;

    bool sized_ = false;
    // The user index of each row of the user list.
    std::vector<int> row_user_;
};
