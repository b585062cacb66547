// F_PanelMap: the live floor plan. It follows every event to the map holding the event's door,
// puts a tip under that door and lists the access events; door icons follow the door sensor
// and can be dragged into place. Modeless; locked, it cannot be closed.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <set>

#include "config/event_record.h"
#include "monitor/map_jobs.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class F_PanelMap : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDoors = 20;
    static constexpr int kListedMaps = 10;
    static constexpr int kMaxListRows = 100;
    static constexpr int kMapLeft = 320;
    static constexpr int kMapTop = 8;
    static constexpr int kIconSize = 31;
    static constexpr int kTipWidth = 161;
    static constexpr int kTipHeight = 58;

    // `event` is the engine's current event; `login` shows the operator login modally and is
    // true when an operator logged in.
    F_PanelMap(const EventRecord& event, std::function<bool(QWidget*)> login,
               QWidget* parent = nullptr);

    // 1 from the load until the panel closes.
    int16_t MapPanelOpen() const { return open_; }

    void RedrawAllByEvent(int controller);
    void RedrawAllByDoor(int controller);
    void DisplayEnableAndPosition();
    void ComboMap_Click();
    void cmdLock_Click();
    void cmdSetting_Click();
    void TimerDelay1000_Timer();
    // The closed-door icon of slot i (0 to 19) under the mouse; positions within the icon.
    void DoorMouseDown(int i, QPoint at);
    void DoorMouseMove(int i, QPoint at);
    void DoorMouseUp(int i);

    int CurrentMap() const { return map_; }
    bool Locked() const { return locked_ != 0; }
    int TipAge(int i) const { return tip_age_[static_cast<size_t>(i)]; }
    // The map box in client pixels.
    QRect MapBox() const;
    // Whether a map is being drawn (its file read and drawn by a job), or about to be.
    bool Drawing() const { return jobs_.Busy() || draw_posted_; }

    QLabel* TextDate = nullptr;
    QLabel* TextTime = nullptr;
    QPushButton* cmdLock = nullptr;
    QPushButton* cmdSetting = nullptr;
    QPushButton* cmdCancel = nullptr;
    QComboBox* ComboMap = nullptr;
    QComboBox* ComboDTime = nullptr;
    QLabel* ComboDoor = nullptr;
    QLabel* LabelDoorPosition = nullptr;
    QLabel* SSPanelEventName = nullptr;
    QLabel* SSPanelTime = nullptr;
    QLabel* ImagePhoto = nullptr;
    QLabel* LabelUserID = nullptr;
    QLabel* LabelUserName = nullptr;
    QLabel* LabelControllerName = nullptr;
    QLabel* LabelDepartment = nullptr;
    QLabel* LabelPosition = nullptr;
    QLabel* LabelCompanyID = nullptr;
    QLabel* LabelSex = nullptr;
    QLabel* LabelTelOffice = nullptr;
    QTreeWidget* ListViewEvent = nullptr;
    QLabel* ImageMap = nullptr;
    std::array<QLabel*, kDoors> ImageDoorClose{};
    std::array<QLabel*, kDoors> ImageDoorOpen{};
    std::array<QFrame*, kDoors> SSPanelTip{};
    std::array<QLabel*, kDoors> TextEventDtime{};
    std::array<QLabel*, kDoors> TextEventString{};
    std::array<QLabel*, kDoors> TextEventDesc{};
    QTimer TimerDelay1000;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Form_Load();
    void FillMapList();
    void ShowClock();
    void LayOut();
    // Nothing shown, and events are ignored until a map with a picture is chosen.
    void NoMap();
    // The picture of a map file; a null image when there is none to show. A map not yet drawn
    // at the box's size shows blank until its job has drawn it.
    QPixmap MapPicture(const QString& path);
    // The map on display drawn at the box's size: from the drawings kept, or by a job started
    // now (or once a job that holds it back has ended).
    void DrawMap();
    void MapJobEnded(const QString& path, const MapFileStamp& chosen, const MapFileStamp& read);
    void ShowMap(const QPixmap& picture, const QString& why);
    // A map that cannot be drawn goes to the error log once, not at every redraw.
    void LogUnreadableMap(const QString& path, const MapFileStamp& file, const QString& why);
    void SizeEventColumns();
    void ShowUser(int controller);
    // Slot d (1 to 20) of map m bound to a controller of the table.
    bool Bound(int m, int d) const;

    const EventRecord& event_;
    std::function<bool(QWidget*)> login_;
    QWidget* column_ = nullptr;
    int16_t open_ = 0;
    int16_t locked_ = 0;
    int map_ = 0;
    bool dragging_ = false;
    // The file of the map on display, as it stood: to draw at each size.
    QString map_path_;
    MapFileStamp map_stamp_;
    bool blank_ = false;  // the map on display not yet drawn at any size
    bool draw_posted_ = false;
    MapJobs jobs_;
    std::set<MapFileStamp> logged_maps_;  // the maps already logged as unreadable
    QPoint grab_;
    std::array<int, kDoors> tip_age_{};
};
