// F_TSAParaP: the one-user report's user and period.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ReportPeriod;

class F_TSAParaP : public QDialog {
    Q_OBJECT

  public:
    explicit F_TSAParaP(QWidget* parent = nullptr);

    ReportPeriod* Period = nullptr;
    QTreeWidget* ListUser = nullptr;
    QLabel* SSPanelSelectUser = nullptr;
    QPushButton* cmdOK = nullptr;

  private:
    void ListUser_ItemCheck(QTreeWidgetItem* row);
    void cmdOK_Click();

    bool checking_ = false;
};
