/*
 * Shows a map with a door icon and an event tip per bound door, beside a column with the clock,
 * the cardholder and a list of access events. The map number in map_ steers it: FillMapList and
 * ComboMap_Click choose it, DisplayEnableAndPosition draws it, and 0 means that no map is on
 * display. A picture is drawn by a job: MapPicture gives a white blank at first, DrawMap starts
 * the job, and the job's signals lead back to DrawMap, which puts the result on display.
 * RedrawAllByEvent and RedrawAllByDoor bring in news by controller number, while a one-second
 * timer ages the tips. Door places live in Setup(), where dragging an icon changes them.
 */
#include "monitor/f_panelmap.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "config/regular_file.h"
#include "config/setup_config.h"
#include "data/controller_status.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "monitor/f_panelmapset.h"
#include "monitor/user_card.h"

namespace {

constexpr int kColumnLeft = 4;
constexpr int kColumnWidth = 312;
constexpr int kTimeChoices = 116;  // 5 to 120 seconds
// Turns a ComboDTime index into seconds and back: index 0 is 5 seconds, the default of 10 seconds
// is index 5, and the last index, 115, is 120 seconds.
constexpr int kFirstSeconds = 5;
constexpr int kDefaultSeconds = 10;
// The event list's time column, in percent of the list's width; the ID column fits its title.
constexpr int kTimeColumnPercent = 24;
const QColor kTipYellow(255, 255, 0);
const QColor kTipDesc(255, 255, 192);

using Mod_LanguageTable::Text;

// A colour left out is an invalid QColor, which keeps the palette's own colour. The parent owns
// the label.
QLabel* Label(QWidget* parent, const QString& name, const QColor& text = {},
              const QColor& background = {}) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QPalette p = label->palette();
    if (text.isValid()) p.setColor(QPalette::WindowText, text);
    if (background.isValid()) {
        // A label does not fill its own background, so the Window colour shows only with this
        // switched on.
        label->setAutoFillBackground(true);
        p.setColor(QPalette::Window, background);
    }
    label->setPalette(p);
    return label;
}

// The shapes have fixed pixel coordinates that reach to about x 27 and y 30. They do not scale
// with kIconSize, so a smaller icon would cut them off.
QPixmap DoorPicture(bool open) {
    QPixmap picture(F_PanelMap::kIconSize, F_PanelMap::kIconSize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(3, 1, 24, 29);  // the frame
    if (open) {
        p.setBrush(QColor(230, 40, 40));
        const QPointF leaf[] = {{4, 2}, {17, 6}, {17, 28}, {4, 29}};
        p.drawPolygon(leaf, 4);
    } else {
        p.setBrush(QColor(40, 170, 60));
        p.drawRect(5, 3, 20, 25);
        p.setBrush(Qt::yellow);
        p.drawEllipse(QPointF(21, 16), 2, 2);
    }
    return picture;
}

}  // namespace

F_PanelMap::F_PanelMap(const EventRecord& event, std::function<bool(QWidget*)> login,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), event_(event), login_(std::move(login)) {
    setObjectName(QStringLiteral("F_PanelMap"));
    // An accepted close deletes the panel, so it must be made with new, and pointers to it are
    // stale afterwards. A close that closeEvent ignores leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(800, 600);

    column_ = new QWidget(this);
    TextDate = Label(column_, QStringLiteral("TextDate"), Qt::white, QColor(0, 0, 160));
    TextTime = Label(column_, QStringLiteral("TextTime"), Qt::yellow, QColor(0, 0, 160));
    for (QLabel* l : {TextDate, TextTime}) l->setAlignment(Qt::AlignCenter);
    QFont clock = TextTime->font();
    clock.setPointSize(16);
    clock.setBold(true);
    TextTime->setFont(clock);
    cmdLock = new QPushButton(column_);
    cmdLock->setObjectName(QStringLiteral("cmdLock"));
    cmdSetting = new QPushButton(column_);
    cmdSetting->setObjectName(QStringLiteral("cmdSetting"));
    cmdCancel = new QPushButton(column_);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->hide();
    auto* lock_row = new QHBoxLayout;
    lock_row->addWidget(cmdLock);
    lock_row->addWidget(cmdSetting);

    auto* choice = new QGroupBox(column_);
    choice->setObjectName(QStringLiteral("SSPanel6"));
    ComboMap = new QComboBox(choice);
    ComboMap->setObjectName(QStringLiteral("ComboMap"));
    ComboDTime = new QComboBox(choice);
    ComboDTime->setObjectName(QStringLiteral("ComboDTime"));
    auto* choice_grid = new QGridLayout(choice);
    choice_grid->addWidget(Label(choice, QStringLiteral("Label1_0")), 0, 0);
    choice_grid->addWidget(ComboMap, 0, 1);
    choice_grid->addWidget(Label(choice, QStringLiteral("Label1_1")), 1, 0);
    choice_grid->addWidget(ComboDTime, 1, 1);
    choice_grid->setColumnStretch(1, 1);

    auto* door = new QGroupBox(column_);
    door->setObjectName(QStringLiteral("SSPanel2"));
    ComboDoor = Label(door, QStringLiteral("ComboDoor"), Qt::blue);
    LabelDoorPosition = Label(door, QStringLiteral("LabelDoorPosition"));
    auto* door_grid = new QGridLayout(door);
    door_grid->addWidget(Label(door, QStringLiteral("Label1_2")), 0, 0);
    door_grid->addWidget(ComboDoor, 0, 1);
    door_grid->addWidget(LabelDoorPosition, 1, 0, 1, 2);
    door_grid->setColumnStretch(1, 1);

    auto* card = new QGroupBox(column_);
    card->setObjectName(QStringLiteral("SSPanel7"));
    SSPanelEventName = Label(card, QStringLiteral("SSPanelEventName"), Qt::white, Qt::darkBlue);
    SSPanelTime = Label(card, QStringLiteral("SSPanelTime"), Qt::white, Qt::darkBlue);
    SSPanelTime->setText(QStringLiteral("00:00:00"));
    for (QLabel* l : {SSPanelEventName, SSPanelTime}) l->setAlignment(Qt::AlignCenter);
    ImagePhoto = Label(card, QStringLiteral("ImagePhoto"));
    ImagePhoto->setFixedSize(96, 112);
    ImagePhoto->setScaledContents(true);
    LabelUserID = Label(card, QStringLiteral("LabelUserID"), Qt::red);
    LabelUserName = Label(card, QStringLiteral("LabelUserName"));
    LabelControllerName = Label(card, QStringLiteral("LabelControllerName"), Qt::blue);
    auto* who = new QVBoxLayout;
    who->addWidget(LabelUserID);
    who->addWidget(LabelUserName);
    who->addWidget(LabelControllerName);
    auto* upper = new QHBoxLayout;
    upper->addWidget(ImagePhoto);
    upper->addLayout(who, 1);
    LabelDepartment = Label(card, QStringLiteral("LabelDepartment"));
    LabelPosition = Label(card, QStringLiteral("LabelPosition"));
    LabelCompanyID = Label(card, QStringLiteral("LabelCompanyID"));
    LabelSex = Label(card, QStringLiteral("LabelSex"));
    LabelTelOffice = Label(card, QStringLiteral("LabelTelOffice"));
    // The number ends the title's object name, so row 0 sets Label1_4 beside LabelDepartment. The
    // order of the pairs, not the number, gives the row.
    const std::pair<int, QLabel*> rows[] = {{4, LabelDepartment},
                                            {5, LabelPosition},
                                            {3, LabelCompanyID},
                                            {7, LabelSex},
                                            {9, LabelTelOffice}};
    auto* values = new QGridLayout;
    int r = 0;
    for (const auto& [title, value] : rows) {
        values->addWidget(Label(card, QStringLiteral("Label1_%1").arg(title)), r, 0);
        values->addWidget(value, r++, 1);
    }
    values->setColumnStretch(1, 1);
    auto* card_layout = new QVBoxLayout(card);
    auto* event_row = new QHBoxLayout;
    event_row->addWidget(SSPanelEventName, 1);
    event_row->addWidget(SSPanelTime);
    card_layout->addLayout(event_row);
    card_layout->addLayout(upper);
    card_layout->addLayout(values);

    ListViewEvent = new QTreeWidget(column_);
    ListViewEvent->setObjectName(QStringLiteral("ListViewEvent"));
    ListViewEvent->setRootIsDecorated(false);
    ListViewEvent->setUniformRowHeights(true);
    // The shares follow the list's width, which the column's layout settles only when shown.
    ListViewEvent->viewport()->installEventFilter(this);

    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 4, 0, 2);
    column->addWidget(TextDate);
    column->addWidget(TextTime);
    column->addLayout(lock_row);
    column->addWidget(choice);
    column->addWidget(door);
    column->addWidget(card);
    column->addWidget(ListViewEvent, 1);

    // The map, the icons and the tips are all direct children of the window. They therefore share
    // its coordinates, and raise() and lower() decide which covers which.
    ImageMap = new QLabel(this);
    ImageMap->setObjectName(QStringLiteral("ImageMap"));
    ImageMap->setScaledContents(true);
    ImageMap->setFrameShape(QFrame::Box);
    // Drawn once; the labels share the pixel data of these two pixmaps.
    const QPixmap closed = DoorPicture(false), opened = DoorPicture(true);
    for (int i = 0; i < kDoors; ++i) {
        const auto s = static_cast<size_t>(i);
        ImageDoorClose[s] = Label(this, QStringLiteral("ImageDoorClose_%1").arg(i));
        ImageDoorClose[s]->setPixmap(closed);
        ImageDoorClose[s]->setCursor(Qt::PointingHandCursor);
        // Only the closed icon is watched, so a door is dragged by that icon. Mouse tracking also
        // sends moves without a pressed button, which lets DoorMouseMove describe a door while the
        // pointer only passes over it.
        ImageDoorClose[s]->installEventFilter(this);
        ImageDoorClose[s]->setMouseTracking(true);
        ImageDoorOpen[s] = Label(this, QStringLiteral("ImageDoorOpen_%1").arg(i));
        ImageDoorOpen[s]->setPixmap(opened);
        for (QLabel* icon : {ImageDoorClose[s], ImageDoorOpen[s]})
            icon->resize(kIconSize, kIconSize);
        // The three texts are children of this frame, so hiding or moving the frame takes them
        // along.
        SSPanelTip[s] = new QFrame(this);
        SSPanelTip[s]->setObjectName(QStringLiteral("SSPanelTip_%1").arg(i));
        SSPanelTip[s]->setFrameShape(QFrame::Box);
        SSPanelTip[s]->resize(kTipWidth, kTipHeight);
        TextEventDtime[s] =
            Label(SSPanelTip[s], QStringLiteral("TextEventDtime_%1").arg(i), kTipYellow, Qt::black);
        TextEventString[s] = Label(SSPanelTip[s], QStringLiteral("TextEventString_%1").arg(i),
                                   kTipYellow, Qt::black);
        TextEventDesc[s] =
            Label(SSPanelTip[s], QStringLiteral("TextEventDesc_%1").arg(i), Qt::black, kTipDesc);
        TextEventDtime[s]->setGeometry(1, 1, 30, 28);
        TextEventDtime[s]->setAlignment(Qt::AlignCenter);
        TextEventString[s]->setGeometry(31, 1, kTipWidth - 32, 28);
        TextEventDesc[s]->setGeometry(1, 29, kTipWidth - 2, 28);
        // Children appear together with their parent unless hidden explicitly; without this, the
        // icons and tips of unbound doors would show up with the window.
        for (QWidget* w :
             {static_cast<QWidget*>(ImageDoorClose[s]), static_cast<QWidget*>(ImageDoorOpen[s]),
              static_cast<QWidget*>(SSPanelTip[s])})
            w->hide();
    }

    TimerDelay1000.setInterval(1000);
    connect(&TimerDelay1000, &QTimer::timeout, this, &F_PanelMap::TimerDelay1000_Timer);
    // activated comes only from the user's choice, not from setCurrentIndex. Code that selects an
    // entry itself must redraw the map itself, as RedrawAllByEvent does by calling ComboMap_Click.
    connect(ComboMap, &QComboBox::activated, this, [this] { ComboMap_Click(); });
    connect(cmdLock, &QPushButton::clicked, this, &F_PanelMap::cmdLock_Click);
    connect(cmdSetting, &QPushButton::clicked, this, &F_PanelMap::cmdSetting_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    // Both signals end in DrawMap, which looks again for a kept drawing and asks for one if there
    // is none, so a request that led to nothing is repeated.
    connect(&jobs_, &MapJobs::Ended, this, &F_PanelMap::MapJobEnded);
    connect(&jobs_, &MapJobs::Room, this, &F_PanelMap::DrawMap);
    // Comes last because it fills the widgets made above and draws the first map.
    Form_Load();
}

// The order matters: map_ is 0 when FillMapList runs, so the first enabled map is chosen, and
// DisplayEnableAndPosition then draws that choice.
void F_PanelMap::Form_Load() {
    open_ = 1;
    Mod_MutiLanguage::SetLanguage_PanelMap(this);
    ApplyFormFont(this);
    for (int p = 0; p < kTimeChoices; ++p)
        ComboDTime->addItem(QString::number(p + kFirstSeconds) + QStringLiteral(" Sec"));
    ComboDTime->setCurrentIndex(kDefaultSeconds - kFirstSeconds);
    ShowClock();
    TimerDelay1000.start();
    locked_ = 0;
    map_ = 0;
    FillMapList();
    DisplayEnableAndPosition();
    ListViewEvent->clear();
    ListViewEvent->setHeaderLabels({Text(98), Text(168), Text(155)});
    dragging_ = false;
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Keeps the map on display if it is still enabled, and otherwise takes the first enabled one. With
// maps 2, 3 and 5 enabled and 3 on display, m = 2 sets map_ to 2, m = 3 replaces it and m = 5
// changes nothing. With no map enabled, map_ stays 0.
void F_PanelMap::FillMapList() {
    const SetupConfig& s = Setup();
    ComboMap->clear();
    const int shown = map_;
    map_ = 0;
    for (int m = 1; m <= kListedMaps; ++m) {
        if (s.MapEnabled[static_cast<size_t>(m)] != 1) continue;
        ComboMap->addItem(s.MapName[static_cast<size_t>(m)], m);
        // The first map, or the one on display before a refill.
        if (map_ == 0 || m == shown) {
            map_ = m;
            ComboMap->setCurrentIndex(ComboMap->count() - 1);
        }
    }
}

// In window coordinates, the same as the icons' positions, so DoorMouseMove can compare the two
// directly.
QRect F_PanelMap::MapBox() const {
    return ImageMap->geometry();
}

// Gives the map all the room right of kMapLeft and below kMapTop, at least one pixel each way, and
// then asks for a drawing at the new size.
void F_PanelMap::LayOut() {
    const QSize client = size();
    column_->setGeometry(kColumnLeft, 0, kColumnWidth, client.height());
    ImageMap->setGeometry(kMapLeft, kMapTop, std::max(client.width() - kMapLeft, 1),
                          std::max(client.height() - kMapTop, 1));
    ImageMap->lower();
    DrawMap();
}

void F_PanelMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A minimized window keeps its last layout, and no drawing is requested for it.
    if (!isMinimized()) LayOut();
}

// Sets map_ to 0, so a caller that still needs the number must save it first. With the path empty,
// DrawMap does nothing, even if a job for the old map ends later.
void F_PanelMap::NoMap() {
    map_ = 0;
    map_path_.clear();
    ImageMap->hide();
    for (size_t s = 0; s < kDoors; ++s) {
        tip_age_[s] = 0;
        ImageDoorClose[s]->hide();
        ImageDoorOpen[s]->hide();
        SSPanelTip[s]->hide();
    }
    ComboDoor->setEnabled(false);
}

// Clears the display first and restores map_ only once there is a picture or its blank. Without
// one the panel stays in the state NoMap left, and events and door changes are ignored until a map
// is shown again.
void F_PanelMap::DisplayEnableAndPosition() {
    const int shown = map_;
    NoMap();
    const SetupConfig& s = Setup();
    const QPixmap picture = shown >= 1 && shown <= kMaps
                                ? MapPicture(s.MapPicture[static_cast<size_t>(shown)])
                                : QPixmap();
    if (picture.isNull()) return;
    map_ = shown;
    ComboDoor->setEnabled(true);
    ImageMap->setPixmap(picture);
    ImageMap->show();
    const auto m = static_cast<size_t>(map_);
    for (int d = 1; d <= kDoors; ++d) {
        if (!Bound(map_, d)) continue;
        const auto i = static_cast<size_t>(d - 1);
        const QPoint at(s.MapDoorX[m][static_cast<size_t>(d)],
                        s.MapDoorY[m][static_cast<size_t>(d)]);
        // Both icons get the same place, but only the closed one is shown; RedrawAllByDoor swaps
        // them when it is next called for the door's controller.
        ImageDoorClose[i]->move(at);
        ImageDoorOpen[i]->move(at);
        // Centres the tip under the icon, with half of its extra width on either side and 3 pixels
        // between them.
        SSPanelTip[i]->move(at.x() - (kTipWidth - kIconSize) / 2, at.y() + kIconSize + 3);
        ImageDoorClose[i]->show();
        ImageDoorClose[i]->raise();
        ImageDoorOpen[i]->raise();
        SSPanelTip[i]->raise();
    }
}

// Returns a null pixmap if the file cannot be used, the kept drawing if there is one for this
// stamp and size, and otherwise a white blank. It also sets map_path_ and map_stamp_ for DrawMap;
// the early returns rely on NoMap having cleared the path before.
QPixmap F_PanelMap::MapPicture(const QString& path) {
    if (!QFileInfo(path).isFile()) return {};
    QFile file(path);
    MapFileStamp stamp;
    // The stamp is taken from the open handle, so it describes the file that was really opened,
    // even if the path is replaced meanwhile.
    if (!OpenRegularFile(file, QIODevice::ReadOnly) || !MapFileStamp::Of(file.handle(), &stamp))
        return {};
    file.close();
    // A metafile has no pixels of its own, and a picture's may be far more than the box shows:
    // either is drawn at the size of the box it fills, and again whenever the box changes size
    // (before the first layout the box may have none). Its job reads it, off the window's
    // thread, however large it is.
    const QSize size = ImageMap->contentsRect().size().expandedTo(QSize(1, 1));
    map_path_ = path;
    map_stamp_ = stamp;
    if (const MapJobs::Drawing* drawn = jobs_.Kept(stamp, size)) {
        if (drawn->picture.isNull()) {
            // A kept drawing without a picture records a failure. Clearing the path stops DrawMap
            // from working on this map any further.
            map_path_.clear();
            LogUnreadableMap(path, stamp, drawn->why);
            return {};
        }
        blank_ = false;
        return drawn->picture;
    }
    // The blank already has the size of the box, so its size alone would make DrawMap think the
    // work was done. This flag tells it that a drawing is still due.
    blank_ = true;
    // Drawn once the window has laid the box out.
    if (!draw_posted_) {
        // One posted call serves all requests made before the event loop runs, as DrawMap reads
        // the map and the box size only then. With the panel as context, the call is dropped if
        // the panel is deleted first.
        draw_posted_ = true;
        QTimer::singleShot(0, this, [this] {
            draw_posted_ = false;
            DrawMap();
        });
    }
    QPixmap blank(size);
    blank.fill(Qt::white);
    return blank;
}

void F_PanelMap::LogUnreadableMap(const QString& path, const MapFileStamp& file,
                                  const QString& why) {
    // insert reports false for a stamp already in the set, so each stamp is logged once, however
    // often its map is chosen or resized.
    if (!logged_maps_.insert(file).second) return;
    mdl_function::fnc_ErrorLog({0, QStringLiteral("The map picture cannot be drawn: ") + why, path},
                               QStringLiteral("F_PanelMap - DisplayEnableAndPosition_err"));
}

// Safe to call repeatedly: it shows a kept drawing, leaves a fitting one in place, or starts a job
// whose end calls it again.
void F_PanelMap::DrawMap() {
    const QSize size = ImageMap->contentsRect().size();
    if (map_path_.isEmpty() || size.isEmpty()) return;
    if (const MapJobs::Drawing* drawn = jobs_.Kept(map_stamp_, size)) {
        // Equal cache keys mean that this very drawing is on display already. A failed one has no
        // picture and goes to ShowMap regardless, which handles the failure.
        if (drawn->picture.isNull() || ImageMap->pixmap().cacheKey() != drawn->picture.cacheKey())
            ShowMap(drawn->picture, drawn->why);
        return;
    }
    // A real drawing of the right size stays, even if jobs_ no longer keeps it. Only a blank or
    // another size needs a job.
    if (!blank_ && ImageMap->pixmap().size() == size) return;
    jobs_.Start(map_path_, map_stamp_, size);
}

// Path and stamp must both match the map on display, so a late job for an earlier map cannot
// change map_stamp_. DrawMap runs in either case, because the present map may still be waiting.
void F_PanelMap::MapJobEnded(const QString& path, const MapFileStamp& chosen,
                             const MapFileStamp& read) {
    // A file written since it was chosen is on display as it was read.
    if (path == map_path_ && chosen == map_stamp_) map_stamp_ = read;
    DrawMap();
}

void F_PanelMap::ShowMap(const QPixmap& picture, const QString& why) {
    if (!picture.isNull()) {
        ImageMap->setPixmap(picture);
        blank_ = false;
        return;
    }
    // Must come before NoMap, which clears the path that the log entry names.
    LogUnreadableMap(map_path_, map_stamp_, why);
    // One that was never drawn is as a map without picture; at a new size the last drawing
    // stays, stretched.
    if (blank_) NoMap();
}

// The description gets what the other two columns leave. In a list 300 pixels wide, the time takes
// 300 * 24 / 100 = 72, and with an ID column of 40 the description has 188. In a very narrow list
// it is held at 0.
void F_PanelMap::SizeEventColumns() {
    const int width = ListViewEvent->viewport()->width();
    // The ID column holds one digit: its title, with a character's room beside it, is the wider.
    QHeaderView* header = ListViewEvent->header();
    const int id = header->sectionSizeHint(0) + 2 * header->fontMetrics().averageCharWidth();
    const int time = width * kTimeColumnPercent / 100;
    ListViewEvent->setColumnWidth(0, id);
    ListViewEvent->setColumnWidth(1, time);
    ListViewEvent->setColumnWidth(2, std::max(width - id - time, 0));
}

// True if the door has an existing controller and a valid map number. Both indexes count from 1
// and are not checked here, so callers must keep m within kMaps and d within kDoors. A controller
// above the present ControllerCount counts as unbound.
bool F_PanelMap::Bound(int m, int d) const {
    const SetupConfig& s = Setup();
    const auto mi = static_cast<size_t>(m), di = static_cast<size_t>(d);
    const int32_t k = s.MapDoorController[mi][di];
    const int32_t on = s.MapDoorMap[mi][di];
    return k >= 1 && k <= site::Controllers().ControllerCount && on >= 1 && on <= kMaps;
}

void F_PanelMap::ComboMap_Click() {
    const SetupConfig& s = Setup();
    const QString chosen = ComboMap->currentText();
    // Stays 0 if no name matches, and the call below then leaves the panel without a map.
    map_ = 0;
    for (int m = 1; m <= kListedMaps; ++m) {
        if (s.MapName[static_cast<size_t>(m)] == chosen) {
            map_ = m;
            break;
        }
    }
    DisplayEnableAndPosition();
}

// n is the controller's number, from 1; the event itself is read from event_, which must hold it
// before the call. Other events only set the tip, while "Granted" and "Denied" also fill the list
// and the card.
void F_PanelMap::RedrawAllByEvent(int n) {
    if (map_ == 0 || n < 1 || n > site::Controllers().ControllerCount) return;
    const SetupConfig& s = Setup();
    int target = 0;
    // The test on target in both loop heads ends the search at the first binding, the lowest map
    // and then the lowest door.
    for (int m = 1; m <= kMaps && target == 0; ++m)
        for (int d = 1; d <= kDoors && target == 0; ++d)
            if (Bound(m, d) &&
                s.MapDoorController[static_cast<size_t>(m)][static_cast<size_t>(d)] == n)
                target = s.MapDoorMap[static_cast<size_t>(m)][static_cast<size_t>(d)];
    // A map the list does not offer leaves the display as it is; the map on display is not
    // drawn afresh, so the other tips keep running.
    if (target != 0 && target != map_ && target <= kListedMaps &&
        s.MapEnabled[static_cast<size_t>(target)] == 1) {
        // Finds the list position by counting enabled maps, as FillMapList adds only those. With
        // maps 1, 3 and 4 enabled and target 3, entry goes from -1 to 0 at map 1 and to 1 at map
        // 3.
        int entry = -1;
        for (int m = 1; m <= target; ++m)
            if (s.MapEnabled[static_cast<size_t>(m)] == 1) ++entry;
        ComboMap->setCurrentIndex(entry);
        ComboMap_Click();
        // The new map may have no usable picture, and then there is no icon to put a tip under.
        if (map_ == 0) return;
    }
    const auto m = static_cast<size_t>(map_);
    int slot = 0;
    // Searches the map now on display, which need not be the target. If the controller has no door
    // there, the event is dropped, list and card included.
    for (int d = 1; d <= kDoors && slot == 0; ++d)
        if (Bound(map_, d) && s.MapDoorController[m][static_cast<size_t>(d)] == n) slot = d;
    if (slot == 0) return;

    const auto i = static_cast<size_t>(slot - 1);
    const QString name = Mod_LanguageTable::fnc_TranslateEventName(event_.EventName);
    SSPanelTip[i]->show();
    tip_age_[i] = 0;
    TextEventDtime[i]->setText(QStringLiteral("0"));
    TextEventString[i]->setText(name);
    // Compares the untranslated name, since the translated one changes with the language.
    const bool access =
        event_.EventName == QLatin1String("Granted") || event_.EventName == QLatin1String("Denied");
    if (!access) {
        TextEventDesc[i]->setText(event_.EventDesc);
        return;
    }
    TextEventDesc[i]->setText(event_.EventUserName);
    // Two rows go once the list is over the limit, so it swings between kMaxListRows and one more:
    // with a limit of 100, a list of 101 drops to 99 and the new row makes it 100.
    // takeTopLevelItem hands over ownership, hence the delete.
    if (ListViewEvent->topLevelItemCount() > kMaxListRows) {
        delete ListViewEvent->takeTopLevelItem(ListViewEvent->topLevelItemCount() - 1);
        delete ListViewEvent->takeTopLevelItem(ListViewEvent->topLevelItemCount() - 1);
    }
    const QString controller = site::Controllers().ControllerName[static_cast<size_t>(n)];
    ListViewEvent->insertTopLevelItem(
        0, new QTreeWidgetItem({QStringLiteral("1"), event_.EventTime,
                                controller + QStringLiteral(" / ") + name + QStringLiteral(" (") +
                                    event_.EventUserName + u')'}));
    SSPanelEventName->setText(name);
    SSPanelTime->setText(event_.EventTime);
    LabelControllerName->setText(controller);
    ShowUser(n);
}

// ID, name and department come from the event, the other fields from the user table at the event's
// UserIndex. An index outside the table puts the same text in every field and passes an empty
// photo.
void F_PanelMap::ShowUser(int /*controller*/) {
    const int u = event_.UserIndex;
    if (!monitor::UserInTable(u)) {
        for (QLabel* l : {LabelUserID, LabelUserName, LabelCompanyID, LabelDepartment,
                          LabelPosition, LabelSex, LabelTelOffice})
            l->setText(Text(37));
        monitor::ShowPhoto(ImagePhoto, {});
        return;
    }
    const members::UserTable& t = members::Users();
    const auto k = static_cast<size_t>(u);
    LabelUserID->setText(event_.EventUserID);
    LabelUserName->setText(event_.EventUserName);
    LabelCompanyID->setText(t.CompanyID[k]);
    LabelDepartment->setText(event_.EventUserDept);
    LabelPosition->setText(t.Position[k]);
    LabelTelOffice->setText(t.TelOffice[k]);
    LabelSex->setText(monitor::SexText(t.Sex[k]));
    monitor::ShowPhoto(ImagePhoto, t.Photo[k]);
}

void F_PanelMap::RedrawAllByDoor(int n) {
    if (map_ == 0 || n < 1 || n > site::Controllers().ControllerCount) return;
    const SetupConfig& s = Setup();
    // A sensor value of 0 is a closed door; every other value shows the open icon.
    const bool closed = site::Status()[static_cast<size_t>(n)].DoorSensorValue == 0;
    const auto m = static_cast<size_t>(map_);
    // Goes through all doors without stopping at the first, so a controller bound to several icons
    // changes each of them.
    for (int d = 1; d <= kDoors; ++d) {
        if (!Bound(map_, d) || s.MapDoorController[m][static_cast<size_t>(d)] != n) continue;
        const auto i = static_cast<size_t>(d - 1);
        ImageDoorClose[i]->setVisible(closed);
        ImageDoorOpen[i]->setVisible(!closed);
    }
}

void F_PanelMap::ShowClock() {
    const QDateTime now = QDateTime::currentDateTime();
    TextDate->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
    TextTime->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

void F_PanelMap::TimerDelay1000_Timer() {
    ShowClock();
    const int seconds = ComboDTime->currentIndex() + kFirstSeconds;
    for (size_t i = 0; i < kDoors; ++i) {
        // With 10 seconds chosen, the tip counts from 1 to 10 and the eleventh tick hides it. The
        // choice is read on each tick, so a change also applies to tips already showing.
        if (tip_age_[i] < seconds) {
            ++tip_age_[i];
            TextEventDtime[i]->setText(QString::number(tip_age_[i]));
        } else {
            SSPanelTip[i]->hide();
        }
    }
    // Polling is the operator's and the main window's to switch: STOP, a modal pause and a
    // close all stay in force while the panel is open.
}

// Remembers where inside the icon it was grabbed, so that the same spot stays under the pointer
// during the drag.
void F_PanelMap::DoorMouseDown(int /*i*/, QPoint at) {
    dragging_ = true;
    grab_ = at;
}

void F_PanelMap::DoorMouseMove(int i, QPoint at) {
    if (i < 0 || i >= kDoors || map_ == 0) return;
    SetupConfig& s = Setup();
    const auto m = static_cast<size_t>(map_);
    const auto d = static_cast<size_t>(i + 1);
    QLabel* icon = ImageDoorClose[static_cast<size_t>(i)];
    if (dragging_) {
        const QRect box = MapBox();
        // The pointer position is relative to the icon, which moves along, so each step adds only
        // the difference. An icon at (400, 200) grabbed at (10, 10) with the pointer now at (14,
        // 12) goes to (404, 202).
        QPoint to = icon->pos() + (at - grab_);
        // The limits apply to the icon's top left corner. LayOut keeps the box at least one pixel
        // wide and high, so the lower limit never exceeds the upper one, as clamp requires.
        to.setX(std::clamp(to.x(), box.left(), box.left() + box.width()));
        to.setY(std::clamp(to.y(), box.top(), box.top() + box.height()));
        icon->move(to);
        // Changes the setup in memory only; DoorMouseUp stores it. The open icon and the tip stay
        // behind until the redraw on release.
        s.MapDoorX[m][d] = to.x();
        s.MapDoorY[m][d] = to.y();
    }
    ComboDoor->setText(QString::number(s.MapDoorController[m][d]) + QStringLiteral("  (") +
                       s.MapDoorControllerText[m][d] + u')');
    // Pads to four digits with zeros, so X 57 reads 0057.
    LabelDoorPosition->setText(QStringLiteral("  X: %1  Y: %2")
                                   .arg(s.MapDoorX[m][d], 4, 10, QLatin1Char('0'))
                                   .arg(s.MapDoorY[m][d], 4, 10, QLatin1Char('0')));
}

// Runs on each release, moved or not. The redraw brings the open icon and the tip to the new
// place, and also hides all tips and shows the closed icons again.
void F_PanelMap::DoorMouseUp(int /*i*/) {
    dragging_ = false;
    Mod_Setup::SaveMapSetup();
    DisplayEnableAndPosition();
}

// Returning true keeps the handled mouse events from the icon itself. The list's resize is only
// observed and goes on to the viewport, which needs it too.
bool F_PanelMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListViewEvent->viewport() && event->type() == QEvent::Resize) {
        SizeEventColumns();
        return QWidget::eventFilter(watched, event);
    }
    for (int i = 0; i < kDoors; ++i) {
        if (watched != ImageDoorClose[static_cast<size_t>(i)]) continue;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                DoorMouseDown(i, static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            case QEvent::MouseMove:
                DoorMouseMove(i, static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            case QEvent::MouseButtonRelease:
                DoorMouseUp(i);
                return true;
            default:
                return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void F_PanelMap::cmdLock_Click() {
    // A cancelled login changes nothing: the lock stays as it was and the program runs on.
    if (!login_ || !login_(this)) return;
    const bool lock = locked_ == 0;
    locked_ = lock ? 1 : 0;
    cmdSetting->setEnabled(!lock);
    // cmdCancel is hidden, but its enabled state still counts: closeEvent reads it to tell whether
    // the panel may close.
    cmdCancel->setEnabled(!lock);
    cmdLock->setText(Text(lock ? 224 : 225));
    LayOut();
}

void F_PanelMap::cmdSetting_Click() {
    // exec returns only once the dialog is closed, so the refill below sees the final settings.
    F_PanelMapSet settings(this);
    settings.exec();
    // The panel follows the maps as now set: the list and the map on display afresh.
    FillMapList();
    DisplayEnableAndPosition();
}

void F_PanelMap::closeEvent(QCloseEvent* event) {
    // While the panel is locked, a close request is refused, whether it comes from the window
    // frame or from code calling close().
    if (!cmdCancel->isEnabled()) {
        event->ignore();
        return;
    }
    TimerDelay1000.stop();
    open_ = 0;
    QWidget::closeEvent(event);
}
