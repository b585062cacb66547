// F_TSAParaM: the monthly report's shift and calendar month.
#pragma once

#include <QDialog>

namespace attendance {
struct TimeShiftReportParams;
}

class QComboBox;
class QPushButton;

class F_TSAParaM : public QDialog {
    Q_OBJECT

  public:
    // params: what the dialog writes (the shift, the month's first and last day, accepted).
    explicit F_TSAParaM(attendance::TimeShiftReportParams& params, QWidget* parent = nullptr);

    QComboBox* CboYear = nullptr;
    QComboBox* CboMonth = nullptr;
    QComboBox* CboTimeShift = nullptr;
    QPushButton* cmdOK = nullptr;

  private:
    void cmdOK_Click();

    attendance::TimeShiftReportParams& params_;
};
