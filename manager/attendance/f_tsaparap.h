// F_TSAParaP: the one-user report's user and period.
#pragma once

#include <QDialog>

namespace attendance {
struct TimeShiftReportParams;
}

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ReportPeriod;

class F_TSAParaP : public QDialog {
    Q_OBJECT

  public:
    // params: what the dialog writes (the user, the period, accepted).
    explicit F_TSAParaP(attendance::TimeShiftReportParams& params, QWidget* parent = nullptr);

    ReportPeriod* Period = nullptr;
    QTreeWidget* ListUser = nullptr;
    QLabel* SSPanelSelectUser = nullptr;
    QPushButton* cmdOK = nullptr;

  private:
    void ListUser_ItemCheck(QTreeWidgetItem* row);
    void cmdOK_Click();

    attendance::TimeShiftReportParams& params_;
    bool checking_ = false;
};
