// F_ViewUserList: the users one controller holds, read through its device control, with their
// names from the user table and their class, card and finger flags.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

#include "config/controller_list_frame.h"
#include "config/device_wait.h"
#include "config/window_device_work.h"
#include "data/user_lookup.h"

class SiteLink;
class QComboBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class F_ViewUserList : public DeviceWindow, public ControllerListFrame {
    Q_OBJECT

  public:
    // A read covers at most this many users at the bar's scale.
    static constexpr int kProgressUsers = 30000;
    static constexpr int kRecordBytes = 2864;

    // site: where a user missing from the user table is looked up on a mobile-card site.
    explicit F_ViewUserList(SiteLink& site, QWidget* parent = nullptr);

    void ControlsDisplay();
    // The row count and the export button, as the list stands.
    void ShowUserTotal();
    // One record read: a row of ListUser unless the class filter leaves it out.
    void AddUserRow(int16_t number, int32_t user_id, const uint8_t* record);

    QTreeWidget* ListUser = nullptr;
    QPushButton* cmdViewUserListTQ7000 = nullptr;
    QPushButton* cmdListPrint = nullptr;
    QPushButton* cmdExit = nullptr;
    QComboBox* Combogubun = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Exit or a close during a read: the exchange under way ends at once, and the window goes
    // once the read has given the controller back, not before: a window opened from the main
    // window meanwhile would run inside the read's wait.
    void done(int result) override;

  private:
    void Form_Load();
    void cmdViewUserListTQ7000_Click();
    void ReadController(int k);
    void ListUser_ColumnClick(int column);
    void ListController_ItemCheck(QTreeWidgetItem* item);
    // The libraries' waits end at once, the exchange under way first.
    void CutRead();
    // After an exchange of a read that is being left: the libraries' waits run again.
    void EndLeaveCancel();

    SiteLink& site_;
    int16_t ReadMachineNumber = 0;
    int32_t ReadUserID = 0;
    std::vector<uint8_t> ReadUserRecord = std::vector<uint8_t>(kRecordBytes);
    members::UserIndex userIndex_;  // made at the start of a read
    QList<QTreeWidgetItem*> pending_;
    WindowDeviceWork work_{*this};
    bool reading_ = false;
    bool cancelSet_ = false;   // this window set the libraries' cancel
    int cancelledBefore_ = 0;  // and what it was then
};
