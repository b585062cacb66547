// F_TSAParaG: the one-shift report's shift and period.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class ReportPeriod;

class F_TSAParaG : public QDialog {
    Q_OBJECT

  public:
    explicit F_TSAParaG(QWidget* parent = nullptr);

    ReportPeriod* Period = nullptr;
    QComboBox* CboTimeShift = nullptr;
    QPushButton* cmdOK = nullptr;
};
