// F_TSAParaM: the monthly report's shift and calendar month.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

class F_TSAParaM : public QDialog {
    Q_OBJECT

  public:
    explicit F_TSAParaM(QWidget* parent = nullptr);

    QComboBox* CboYear = nullptr;
    QComboBox* CboMonth = nullptr;
    QComboBox* CboTimeShift = nullptr;
    QPushButton* cmdOK = nullptr;

  private:
    void cmdOK_Click();
};
