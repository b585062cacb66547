// F_PanelAlarm: the alarm list. Hidden until an alarm arrives; each alarm goes on top in red
// with the alarm sound, and a fire alarm releases the doors of the other controllers of its
// fire group once, until the operator deletes alarms.
#pragma once

#include <QDialog>
#include <deque>
#include <memory>

#include "config/device_wait.h"
#include "config/event_record.h"
#include "config/mod_alarmsound.h"
#include "monitor/alarm_list.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeView;

class F_PanelAlarm : public DeviceWindow {
    Q_OBJECT

  public:
    // `event` is the engine's current event, `fire_latched` FireAlarmLatched; without a player
    // the panel plays through Qt Multimedia.
    F_PanelAlarm(const EventRecord& event, int16_t& fire_latched,
                 std::unique_ptr<AlarmPlayer> player = nullptr, QWidget* parent = nullptr);
    ~F_PanelAlarm() override;

    // Adds the current event. An alarm that arrives while one is being added (the door
    // commands let other events run) is added after it, in turn.
    void AlarmInsert();

    void cmdOK_Click();
    void cmdDel_Click();
    void cmd_Exit_Click();
    void ListViewAlarm_DblClick();
    void cmdControllerListSelect_Click();
    void chk_sound_Click();
    void cmd_iniread_Click();
    void cmd_iniwrite_Click();

    monitor::AlarmListModel& List() { return list_; }

    QPushButton* cmdControllerListSelect = nullptr;
    QCheckBox* chk_sound = nullptr;
    QLineEdit* txt_play_maxcount = nullptr;
    QLineEdit* txt_gt_sound = nullptr;
    QPushButton* cmd_iniread = nullptr;
    QPushButton* cmd_iniwrite = nullptr;
    QTreeView* ListViewAlarm = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmd_Exit = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Form_Load();
    void FirstDisplay();
    void FillSoundOptions();
    void Insert(const EventRecord& e);

    const EventRecord& event_;
    int16_t& fire_latched_;
    std::unique_ptr<AlarmPlayer> player_;
    monitor::AlarmListModel list_;
    std::deque<EventRecord> waiting_;
    bool inserting_ = false;
    bool select_pending_ = false;
    bool select_ = true;
    bool displayed_ = false;
};
