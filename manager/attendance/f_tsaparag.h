// F_TSAParaG: the one-shift report's shift and period.
#pragma once

#include <QDialog>

namespace attendance {
struct TimeShiftReportParams;
}

class QComboBox;
class QPushButton;
class ReportPeriod;

class F_TSAParaG : public QDialog {
    Q_OBJECT

  public:
    // params: what the dialog writes (the shift, the period, accepted).
    explicit F_TSAParaG(attendance::TimeShiftReportParams& params, QWidget* parent = nullptr);

    ReportPeriod* Period = nullptr;
    QComboBox* CboTimeShift = nullptr;
    QPushButton* cmdOK = nullptr;

  private:
    attendance::TimeShiftReportParams& params_;
};
