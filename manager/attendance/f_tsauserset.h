// F_TSAUserSet: which time shift each user belongs to, changed for the checked users at once.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class F_TSAUserSet : public QDialog {
    Q_OBJECT

  public:
    explicit F_TSAUserSet(QWidget* parent = nullptr);

    QTreeWidget* ListUser = nullptr;
    QComboBox* CboTimeShift = nullptr;
    QPushButton* cmdChangeTimeShift = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Form_Load();
    void CboTimeShift_Click();
    void ListUser_ItemCheck();
    void cmdChangeTimeShift_Click();

    bool recolouring_ = false;
};
