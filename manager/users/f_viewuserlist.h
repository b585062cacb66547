// F_ViewUserList: the users one controller holds, read through its device control, with their
// names from the user table and their class, card and finger flags.
#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class SiteLink;
class QComboBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class F_ViewUserList : public QDialog {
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

    QTreeWidget* ListController = nullptr;
    QTreeWidget* ListUser = nullptr;
    QPushButton* cmdViewUserListTQ7000 = nullptr;
    QPushButton* cmdListPrint = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelUserTotal = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QComboBox* Combogubun = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Form_Load();
    void cmdViewUserListTQ7000_Click();
    void ReadController(int k);
    void ListUser_ColumnClick(int column);
    void ListController_ItemCheck(QTreeWidgetItem* item);
    void BuildUserIndex();

    SiteLink& site_;
    std::array<int16_t, 11> ColumnSortOrder{};
    int16_t ReadMachineNumber = 0;
    int32_t ReadUserID = 0;
    std::vector<uint8_t> ReadUserRecord = std::vector<uint8_t>(kRecordBytes);
    QHash<QString, int> userIndex_;  // UserID -> index in the user table
    QList<QTreeWidgetItem*> pending_;
    bool reading_ = false;
};
