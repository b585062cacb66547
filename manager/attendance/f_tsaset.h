// F_TSASet: how many time shifts are in use, their names and how many work schedules each has.
#pragma once

#include <QDialog>
#include <array>

#include "config/mod_tsainifile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class F_TSASet : public QDialog {
    Q_OBJECT

  public:
    explicit F_TSASet(QWidget* parent = nullptr);

    // Rows up to the chosen total are enabled; the others keep their values and are saved.
    void DisplayAll();

    QComboBox* CboTotalTimeShift = nullptr;
    std::array<QLineEdit*, kTimeShifts + 1> TextTSName{};  // 1..10
    std::array<QComboBox*, kTimeShifts + 1> CboWorkSch{};  // 1..10
    QPushButton* cmdOK = nullptr;

  private:
    void Form_Load();
    void cmdOK_Click();

    std::array<QLabel*, kTimeShifts + 1> row_labels_{};
};
