// F_WVUserLastEvent: the users without a granted access for a chosen number of days, with the
// removal of one of them from every controller and the database. Its texts are fixed Korean.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

#include "config/device_wait.h"
#include "config/event_record.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class F_WVUserLastEvent : public DeviceWindow {
    Q_OBJECT

  public:
    // event: the engine's current event record; UserDeleteLevel routes it as a user deletion.
    F_WVUserLastEvent(EventRecord& event, std::function<void()> UserDeleteLevel,
                      QWidget* parent = nullptr);

    QComboBox* CbPeriod = nullptr;
    QRadioButton* OptAll = nullptr;
    QRadioButton* OptOutPeriod = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* LabelUserTotal = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTreeWidget* ListViewResult = nullptr;

  private:
    void Form_Load();
    void cmdOK_Click();
    void ListViewResult_ItemCheck(QTreeWidgetItem* item);
    void cmdDelete_Click();
    void ListViewResult_ColumnClick(int column);
    void RecordDeletion(int k, int32_t number, int user);
    QTreeWidgetItem* FindRow(const QString& id) const;

    EventRecord& event_;
    std::function<void()> UserDeleteLevel_;
    std::array<int16_t, 7> sortOrder_{};
};
