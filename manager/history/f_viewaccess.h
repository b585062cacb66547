// F_ViewAccess: the access log stored in one controller, its granted records listed and, on
// request, added to the history where it does not hold them yet.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "config/controller_list_frame.h"
#include "config/device_wait.h"

class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class F_ViewAccess : public DeviceWindow, public ControllerListFrame {
    Q_OBJECT

  public:
    explicit F_ViewAccess(QWidget* parent = nullptr);

    void RefreshControllerChecks();
    // One record read from the log: a row of ListEvent when it is a granted access.
    void ShowRowCount();
    void AddLogRow(int32_t number, const std::array<int32_t, 12>& values);

    QTreeWidget* ListEvent = nullptr;
    QPushButton* cmdViewAccessList = nullptr;
    QPushButton* cmdListPrint = nullptr;
    QPushButton* cmdCheckInsert = nullptr;
    QPushButton* cmdExit = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();
    void ListController_ItemCheck(QTreeWidgetItem* item);
    void cmdViewAccessList_Click();
    void ReadLog(int k);
    void cmdCheckInsert_Click();
    void ListEvent_ColumnClick(int column);

    int16_t machine_ = 0;
    QString place_;
    int32_t rowCount_ = 0;
    bool busy_ = false;
};
