/*
 * Builds and runs a modal form that edits six schedule tables held as rows of bytes in Setup(),
 * saves them, and sends one chosen table to the ticked controllers. BuildControls makes the
 * widgets and connects them, Form_Load turns stored bytes into list positions, and cmdSave_Click
 * turns them back. DisplayAll recolours and corrects the form after a change, with refreshing_
 * keeping its own changes from starting it again. CmdSend_Click sets busy_, calls one sender per
 * ticked controller and starts a timed wait. TimerDelay1000_Timer ends that wait, unlocks the form
 * and reports the controllers that were not reached.
 */
#include "controllers/f_setspecialfunction.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPalette>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "config/caption_table.h"
#include "config/form_font.h"
#include "config/mod_daymask.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "config/setup_config.h"
#include "controllers/progress_wait.h"
#include "data/mod_transferdata_rules.h"
#include "data/site_tables.h"

namespace {

// Item 0 means the row is not in use. Items 1 to 12 stand one above the index that Mod_DayMask
// works with, so "Monday", item 5, is index 4 there. Changing the order changes the meaning of
// saved rows.
const char* const kDayTypes[] = {
    "None",      "All Day",  "Holiday", "Sunday",   "Holiday+Sunday", "Monday",         "Tuesday",
    "Wednesday", "Thursday", "Friday",  "Saturday", "Monday-Friday",  "Monday-Saturday"};

// The position in this list is the byte stored as a row's door mode, 0 to 14. Entries must keep
// their places, and the limit of 14 in Form_Load must follow the length of the list.
const char* const kDoorModes[] = {"[Any]",
                                  "[Finger]",
                                  "[CD or FP]",
                                  "[ID&FP] or [CD]",
                                  "[ID&FP] or [ID&CD]",
                                  "[ID&FP] or [CD&FP]",
                                  "[Open]",
                                  "[Close]",
                                  "[Card]",
                                  "[ID or FP]",
                                  "[ID or CD]",
                                  "[ID&CD]",
                                  "[CD&FP]",
                                  "[ID&FP]",
                                  "[ID&CD&FP]"};

// Keys are numbered 0 to 39, so 40 is the first number that is no key. It is both the length of
// the key list and the byte stored for an inactive-key box set to "None".
constexpr int kNoKey = 40;
const QColor kTicked(0, 0, 255);
const QColor kUnticked(0, 0, 0);
const QColor kWhite(255, 255, 255);

QString Text(const char* expression) {
    return CaptionText(expression, Mod_LanguageTable::LanguageTable());
}

// The colour is read from the application palette at each call, so a later refresh picks up a
// changed palette.
QColor GreyText() {
    return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

// The last number is included, so an item's position equals its value: Numbers(23, 2) gives 24
// items, "00" to "23". Loading and saving rely on this and use positions directly as hours,
// minutes and seconds.
QStringList Numbers(int last, int width) {
    QStringList items;
    for (int n = 0; n <= last; ++n) items << QStringLiteral("%1").arg(n, width, 10, QChar(u'0'));
    return items;
}

// Ten keys go to each group: key 0 is "F1-0", key 27 is "F3-7" and key 39 is "F4-9".
QStringList Keys() {
    QStringList items;
    for (int n = 0; n < kNoKey; ++n) items << QStringLiteral("F%1-%2").arg(n / 10 + 1).arg(n % 10);
    return items;
}

// The object name carries the same 1-based number as the control array, so CboStimeH_DM[3] is
// named "CboStimeH_DM_3". Items are added before BuildControls connects the box, so filling it
// starts no refresh.
QComboBox* Box(QWidget* parent, const QString& name, int i, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
    box->addItems(items);
    box->setAutoFillBackground(true);
    return box;
}

// The label gets a name but no text here. The index is part of that name and does not follow the
// label's place in the grid.
QLabel* Heading(QWidget* parent, int index, const char* array = "SSPanel1") {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
    return label;
}

// Both roles are set because widget styles differ in which one they use to draw the field of a
// combo box. The change is made to a copy of the palette and given to this box alone.
void Paint(QComboBox* box, const QColor& colour) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, colour);
    box->setPalette(p);
}

// Finds the day-type item for a stored row. rowBytes must be the row length of the table in
// question, since all of the row's bytes are tested for 255; a row with 255 in the first byte only
// goes on to the mask lookup.
int DayTypeItem(const uint8_t* row, int rowBytes) {
    // Never set (a fresh Setup.INI): not in use, rather than every day.
    if (std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 255; })) return 0;
    // A mask of 0 is what DayTypeMask writes for "None", so it has to be caught before the lookup,
    // whose result is moved up by one to make room for that item.
    if (row[0] == 0) return 0;
    return Mod_DayMask::fnc_DayMaskToIndex(row[0]) + 1;
}

// The reverse of DayTypeItem: item 5 asks for the mask of index 4. Both item 0 and -1, a box
// without a selection, give mask 0, which marks the row as not in use.
uint8_t DayTypeMask(const QComboBox* box) {
    const int item = box->currentIndex();
    return item <= 0 ? 0 : Mod_DayMask::fnc_IndexToDayMask(static_cast<int16_t>(item - 1));
}

// A box without a selection reports -1, which would become 255 as a byte, so it is raised to 0.
// The longest list saved this way has 255 items, so its last position, 254, still fits.
uint8_t Index(const QComboBox* box) {
    return static_cast<uint8_t>(std::max(0, box->currentIndex()));
}

// Keeps a stored byte inside the list it selects from. An hour byte of 255 becomes 23, where an
// unlimited position would lie beyond the last item.
int Clamped(uint8_t byte, int limit) {
    return Mod_GeneralFun::fnc_Min(byte, limit);
}

// The end snaps to the start when it lies before it.
void CorrectEnd(QComboBox* sh, QComboBox* sm, QComboBox* eh, QComboBox* em) {
    // Times are compared as minutes since midnight. With a start of 08:30 (510) and an end of
    // 07:45 (465) the end becomes 08:30. A span across midnight cannot be kept for the same
    // reason: 22:00 to 06:00 turns into 22:00 to 22:00.
    const int s = sh->currentIndex() * 60 + sm->currentIndex();
    const int e = eh->currentIndex() * 60 + em->currentIndex();
    if (e >= s) return;
    // Each of these calls can emit currentIndexChanged. DisplayAll holds refreshing_ while it
    // calls this function, so the half-corrected time between the two calls starts no second
    // refresh.
    eh->setCurrentIndex(sh->currentIndex());
    em->setCurrentIndex(sm->currentIndex());
}

}  // namespace

F_SetSpecialFunction::F_SetSpecialFunction(QWidget* parent) : DeviceWindow(parent) {
    setObjectName(QStringLiteral("F_SetSpecialFunction"));
    setModal(true);
    // The controls must exist before Form_Load, which names, fills and selects in them through the
    // member pointers.
    BuildControls();
    TimerDelay1000.setInterval(1000);
    connect(&TimerDelay1000, &QTimer::timeout, this, &F_SetSpecialFunction::TimerDelay1000_Timer);
    Form_Load();
}

// Creates the widgets and then the connections. The order of the tabs must match the entries of
// cboSelectItem and the senders in CmdSend_Click, because one index serves all three.
void F_SetSpecialFunction::BuildControls() {
    auto* top = new QVBoxLayout(this);

    Frame3 = new QGroupBox(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* controllers = new QVBoxLayout(Frame3);
    ListController = new QTreeWidget(Frame3);
    ListController->setObjectName(QStringLiteral("ListController"));
    ListController->setRootIsDecorated(false);
    ListController->setColumnCount(3);
    ListController->setHeaderLabels({Text("{97}"), Text("{98}"), Text("{194}")});
    const char* const keys[] = {"LVNo", "LVID", "LVName"};
    const int widths[] = {100, 150, 350};
    ListController->setMinimumWidth(510);
    for (int c = 0; c < 3; ++c) {
        ListController->headerItem()->setData(c, Qt::UserRole, QString::fromLatin1(keys[c]));
        // The widths are given for a list 510 wide and scale with its minimum width. At the
        // present minimum of 510 they stay 100, 150 and 350.
        ListController->setColumnWidth(c, widths[c] * ListController->minimumWidth() / 510);
    }
    controllers->addWidget(ListController);
    auto* listBar = new QHBoxLayout;
    cmdControllerListSelect = new QPushButton(Frame3);
    cmdControllerListSelect->setObjectName(QStringLiteral("cmdControllerListSelect"));
    LabelControllerTotal = new QLabel(Frame3);
    LabelControllerTotal->setObjectName(QStringLiteral("LabelControllerTotal"));
    listBar->addWidget(cmdControllerListSelect);
    listBar->addWidget(LabelControllerTotal);
    controllers->addLayout(listBar);
    top->addWidget(Frame3);

    auto* sendBar = new QHBoxLayout;
    cboSelectItem = new QComboBox(this);
    cboSelectItem->setObjectName(QStringLiteral("cboSelectItem"));
    // Six entries in tab order: daylight saving, door mode, bell times, automatic door, automatic
    // function key, inactive function keys. CmdSend_Click uses the position to pick the sender.
    cboSelectItem->addItems({Text("{223}"), Text("{94}"), Text("{92}"), Text("{96}"),
                             Text("{34} {158}"), Text("{160}")});
    CmdSend = new QPushButton(this);
    CmdSend->setObjectName(QStringLiteral("CmdSend"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // One step of the bar stands for one second of the standard wait.
    ProgressBar1->setRange(0, kSendWaitSeconds);
    ProgressBar1->setValue(0);
    sendBar->addWidget(cboSelectItem);
    sendBar->addWidget(CmdSend);
    sendBar->addWidget(ProgressBar1);
    top->addLayout(sendBar);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* schedules = new QVBoxLayout(Frame2);
    SSTab2 = new QTabWidget(Frame2);
    SSTab2->setObjectName(QStringLiteral("SSTab2"));
    schedules->addWidget(SSTab2);
    top->addWidget(Frame2);

    // These lists are shared by the tabs below. An item's position is what gets stored, except for
    // day types, which go through a mask, and the inactive keys, which are shifted by one.
    const QStringList hours = Numbers(23, 2), minutes = Numbers(59, 2);
    const QStringList seconds = Numbers(254, 3), keyList = Keys();
    QStringList dayTypes, doorModes;
    for (const char* t : kDayTypes) dayTypes << QString::fromLatin1(t);
    for (const char* t : kDoorModes) doorModes << QString::fromLatin1(t);

    // Daylight saving.
    {
        auto* page = new QWidget(SSTab2);
        auto* grid = new QGridLayout(page);
        // The heading numbers do not run in sequence, so each row looks its own up here. There
        // must be one for each of the kDayLightRows rows.
        const int labels[] = {17, 18, 61, 62};
        for (int r = 1; r <= kDayLightRows; ++r) {
            grid->addWidget(Heading(page, labels[r - 1]), r, 0);
            DTPickerDate_DL[r] = new QDateEdit(page);
            DTPickerDate_DL[r]->setObjectName(QStringLiteral("DTPickerDate_DL_%1").arg(r));
            DTPickerDate_DL[r]->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            // Only the last two digits of the year are stored and 2000 is added on loading.
            // Keeping the pickers inside 2000 to 2099 makes that lossless.
            DTPickerDate_DL[r]->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
            DTPickerTime_DL[r] = new QTimeEdit(page);
            DTPickerTime_DL[r]->setObjectName(QStringLiteral("DTPickerTime_DL_%1").arg(r));
            DTPickerTime_DL[r]->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            grid->addWidget(DTPickerDate_DL[r], r, 1);
            grid->addWidget(DTPickerTime_DL[r], r, 2);
        }
        SSTab2->addTab(page, QString());
    }
    // Door mode.
    {
        auto* page = new QWidget(SSTab2);
        auto* grid = new QGridLayout(page);
        grid->addWidget(Heading(page, 2), 0, 0);
        grid->addWidget(Heading(page, 1), 0, 1, 1, 2);
        grid->addWidget(Heading(page, 0), 0, 3, 1, 2);
        grid->addWidget(Heading(page, 68), 0, 5);
        for (int r = 1; r <= kDoorModeRows; ++r) {
            grid->addWidget(CboDayType_DM[r] = Box(page, "CboDayType_DM", r, dayTypes), r, 0);
            grid->addWidget(CboStimeH_DM[r] = Box(page, "CboStimeH_DM", r, hours), r, 1);
            grid->addWidget(CboStimeM_DM[r] = Box(page, "CboStimeM_DM", r, minutes), r, 2);
            grid->addWidget(CboEtimeH_DM[r] = Box(page, "CboEtimeH_DM", r, hours), r, 3);
            grid->addWidget(CboEtimeM_DM[r] = Box(page, "CboEtimeM_DM", r, minutes), r, 4);
            grid->addWidget(CboDoorMode_DM[r] = Box(page, "CboDoorMode_DM", r, doorModes), r, 5);
        }
        SSTab2->addTab(page, QString());
    }
    // Bell times, two columns of ten.
    {
        auto* page = new QWidget(SSTab2);
        auto* grid = new QGridLayout(page);
        const int headings[2][3] = {{4, 6, 3}, {5, 10, 11}};
        for (int half = 0; half < 2; ++half) {
            const int col = half * 4;
            grid->addWidget(Heading(page, headings[half][0]), 0, col);
            grid->addWidget(Heading(page, headings[half][1]), 0, col + 1, 1, 2);
            grid->addWidget(Heading(page, headings[half][2]), 0, col + 3);
        }
        for (int r = 1; r <= kBellRows; ++r) {
            const int col = r > 10 ? 4 : 0, line = (r - 1) % 10 + 1;
            grid->addWidget(CboDayType_BT[r] = Box(page, "CboDayType_BT", r, dayTypes), line, col);
            grid->addWidget(CboStimeH_BT[r] = Box(page, "CboStimeH_BT", r, hours), line, col + 1);
            grid->addWidget(CboStimeM_BT[r] = Box(page, "CboStimeM_BT", r, minutes), line, col + 2);
            grid->addWidget(CboBellAlarmSec_BT[r] = Box(page, "CboBellAlarmSec_BT", r, seconds),
                            line, col + 3);
        }
        SSTab2->addTab(page, QString());
    }
    // Automatic door.
    {
        auto* page = new QWidget(SSTab2);
        auto* grid = new QGridLayout(page);
        grid->addWidget(Heading(page, 9), 0, 0);
        grid->addWidget(Heading(page, 66), 0, 1, 1, 2);
        grid->addWidget(Heading(page, 7), 0, 3, 1, 2);
        for (int r = 1; r <= kAutoDoorRows; ++r) {
            grid->addWidget(CboDayType_AD[r] = Box(page, "CboDayType_AD", r, dayTypes), r, 0);
            grid->addWidget(CboStimeH_AD[r] = Box(page, "CboStimeH_AD", r, hours), r, 1);
            grid->addWidget(CboStimeM_AD[r] = Box(page, "CboStimeM_AD", r, minutes), r, 2);
            grid->addWidget(CboEtimeH_AD[r] = Box(page, "CboEtimeH_AD", r, hours), r, 3);
            grid->addWidget(CboEtimeM_AD[r] = Box(page, "CboEtimeM_AD", r, minutes), r, 4);
        }
        SSTab2->addTab(page, QString());
    }
    // Automatic function key.
    {
        auto* page = new QWidget(SSTab2);
        auto* grid = new QGridLayout(page);
        grid->addWidget(Heading(page, 77), 0, 0);
        grid->addWidget(Heading(page, 78), 0, 1, 1, 2);
        grid->addWidget(Heading(page, 67), 0, 3, 1, 2);
        grid->addWidget(Heading(page, 100), 0, 5);
        for (int r = 1; r <= kAutoFkeyRows; ++r) {
            grid->addWidget(CboDayType_AF[r] = Box(page, "CboDayType_AF", r, dayTypes), r, 0);
            grid->addWidget(CboStimeH_AF[r] = Box(page, "CboStimeH_AF", r, hours), r, 1);
            grid->addWidget(CboStimeM_AF[r] = Box(page, "CboStimeM_AF", r, minutes), r, 2);
            grid->addWidget(CboEtimeH_AF[r] = Box(page, "CboEtimeH_AF", r, hours), r, 3);
            grid->addWidget(CboEtimeM_AF[r] = Box(page, "CboEtimeM_AF", r, minutes), r, 4);
            grid->addWidget(CboAutoFunKey_AF[r] = Box(page, "CboAutoFunKey_AF", r, keyList), r, 5);
        }
        SSTab2->addTab(page, QString());
    }
    // Inactive function keys.
    {
        auto* page = new QWidget(SSTab2);
        auto* grid = new QGridLayout(page);
        // "None" comes first, so key n is item n + 1. The automatic function key tab uses keyList
        // without this extra item, so there the position is the key number itself.
        const QStringList items = QStringList{QStringLiteral("None")} + keyList;
        for (int i = 1; i <= kNoActKeys; ++i) {
            // The headings count from 0 and the boxes from 1, so SSPanel7_0 belongs to
            // cboFuncKey_NA_1.
            grid->addWidget(Heading(page, i - 1, "SSPanel7"), i, 0);
            grid->addWidget(cboFuncKey_NA[i] = Box(page, "cboFuncKey_NA", i, items), i, 1);
        }
        SSTab2->addTab(page, QString());
    }

    auto* bottom = new QHBoxLayout;
    cmdSave = new QPushButton(this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdExit = new QPushButton(this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // In a dialog, push buttons are auto-default and Enter can press one of them. Turning this off
    // keeps Enter in a field from saving, sending or closing.
    cmdSave->setAutoDefault(false);
    cmdExit->setAutoDefault(false);
    CmdSend->setAutoDefault(false);
    cmdControllerListSelect->setAutoDefault(false);
    bottom->addStretch();
    bottom->addWidget(cmdSave);
    bottom->addWidget(cmdExit);
    top->addLayout(bottom);

    connect(cmdSave, &QPushButton::clicked, this, &F_SetSpecialFunction::cmdSave_Click);
    connect(CmdSend, &QPushButton::clicked, this, &F_SetSpecialFunction::CmdSend_Click);
    connect(cmdExit, &QPushButton::clicked, this, &F_SetSpecialFunction::reject);
    connect(cmdControllerListSelect, &QPushButton::clicked, this,
            &F_SetSpecialFunction::cmdControllerListSelect_Click);
    // itemChanged is emitted for any change to an item, including the text colours DisplayAll
    // sets, so the handler has to look at refreshing_ first.
    connect(ListController, &QTreeWidget::itemChanged, this,
            &F_SetSpecialFunction::ListController_ItemCheck);
    // The link runs one way: opening a tab selects the same table for sending, while choosing
    // another table in the box leaves the tab as it is.
    connect(SSTab2, &QTabWidget::currentChanged, this,
            [this](int index) { cboSelectItem->setCurrentIndex(index); });

    // Every box whose change can recolour a row or move an end time refreshes the form.
    const auto refresh = [this](QComboBox* box) {
        // The signal also comes when code changes the index, so whoever sets many boxes at once
        // should hold refreshing_ and call DisplayAll once afterwards, as Form_Load does.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { DisplayAll(); });
    };
    for (int r = 1; r <= kDoorModeRows; ++r)
        for (QComboBox* b :
             {CboDayType_DM[r], CboStimeH_DM[r], CboStimeM_DM[r], CboEtimeH_DM[r], CboEtimeM_DM[r]})
            refresh(b);
    for (int r = 1; r <= kBellRows; ++r)
        for (QComboBox* b : {CboDayType_BT[r], CboStimeH_BT[r], CboStimeM_BT[r]}) refresh(b);
    for (int r = 1; r <= kAutoDoorRows; ++r)
        for (QComboBox* b :
             {CboDayType_AD[r], CboStimeH_AD[r], CboStimeM_AD[r], CboEtimeH_AD[r], CboEtimeM_AD[r]})
            refresh(b);
    for (int r = 1; r <= kAutoFkeyRows; ++r)
        for (QComboBox* b :
             {CboDayType_AF[r], CboStimeH_AF[r], CboStimeM_AF[r], CboEtimeH_AF[r], CboEtimeM_AF[r]})
            refresh(b);
    for (int i = 1; i <= kNoActKeys; ++i) refresh(cboFuncKey_NA[i]);
}

// Fills the form from the site's controllers and the stored tables. The connections already exist,
// so refreshing_ is held throughout; otherwise nearly every value set would run DisplayAll, and
// CorrectEnd could alter an end time before its row was fully loaded.
void F_SetSpecialFunction::Form_Load() {
    refreshing_ = true;
    Mod_MutiLanguage::SetLanguage_SetSpecialFunction(this);
    ApplyFormFont(this);
    selectAll_ = true;

    const site::ControllerTable& t = site::Controllers();
    // The controller table counts from 1 and the list from 0, so list row r is controller r + 1.
    // CmdSend_Click depends on this, so the list must keep the table's order.
    for (int k = 1; k <= t.ControllerCount; ++k) {
        auto* item = new QTreeWidgetItem(ListController);
        item->setText(0, QStringLiteral("%1").arg(k, 3, 10, QChar(u'0')));
        item->setText(1, t.ID[k]);
        item->setText(2, t.ControllerName[k]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once a check state has been set, so the unticked state is
        // set explicitly.
        item->setCheckState(0, Qt::Unchecked);
    }
    cboSelectItem->setCurrentIndex(0);
    SSTab2->setCurrentIndex(0);

    const SpecialFunctionLists& s = Setup().SpecialFunctionTables;
    for (int r = 1; r <= kDayLightRows; ++r) {
        // Rows lie one after another, five bytes each: year, month, day, hour, minute. Row 3
        // starts at byte 10.
        const uint8_t* b = s.DayLight.data() + (r - 1) * 5;
        // The year byte needs its own test further down: 150 would give 2150, which is a valid
        // QDate but outside the range of the pickers. A month or day of 0 makes the date itself
        // invalid.
        QDate date(2000 + b[0], b[1], b[2]);
        QTime time(b[3], b[4], 0);
        // A hand-edited row that names no moment shows the empty one.
        if (b[0] > 99 || !date.isValid() || !time.isValid()) {
            date = QDate(2000, 1, 1);
            time = QTime(0, 0, 0);
        }
        DTPickerDate_DL[r]->setDate(date);
        DTPickerTime_DL[r]->setTime(time);
    }
    for (int r = 1; r <= kDoorModeRows; ++r) {
        // Six bytes a row: day mask, start hour, start minute, end hour, end minute, door mode. A
        // row of only 255 shows as "None" with 23:59 for both times, since the time bytes are
        // still limited to their lists.
        const uint8_t* b = s.DoorMode.data() + (r - 1) * 6;
        CboDayType_DM[r]->setCurrentIndex(DayTypeItem(b, 6));
        CboStimeH_DM[r]->setCurrentIndex(Clamped(b[1], 23));
        CboStimeM_DM[r]->setCurrentIndex(Clamped(b[2], 59));
        CboEtimeH_DM[r]->setCurrentIndex(Clamped(b[3], 23));
        CboEtimeM_DM[r]->setCurrentIndex(Clamped(b[4], 59));
        // An unknown mode falls back to item 0, "[Any]". Limiting it like the times would instead
        // select the last mode, "[ID&CD&FP]".
        CboDoorMode_DM[r]->setCurrentIndex(b[5] > 14 ? 0 : b[5]);
    }
    for (int r = 1; r <= kBellRows; ++r) {
        // Four bytes a row: day mask, hour, minute and the length in seconds. There is no end
        // time, so the stride differs from the other tables.
        const uint8_t* b = s.BellTime.data() + (r - 1) * 4;
        CboDayType_BT[r]->setCurrentIndex(DayTypeItem(b, 4));
        CboStimeH_BT[r]->setCurrentIndex(Clamped(b[1], 23));
        CboStimeM_BT[r]->setCurrentIndex(Clamped(b[2], 59));
        CboBellAlarmSec_BT[r]->setCurrentIndex(Clamped(b[3], 254));
    }
    for (int r = 1; r <= kAutoDoorRows; ++r) {
        // Five bytes a row, laid out as for the door mode but without a mode at the end.
        const uint8_t* b = s.AutoDoor.data() + (r - 1) * 5;
        CboDayType_AD[r]->setCurrentIndex(DayTypeItem(b, 5));
        CboStimeH_AD[r]->setCurrentIndex(Clamped(b[1], 23));
        CboStimeM_AD[r]->setCurrentIndex(Clamped(b[2], 59));
        CboEtimeH_AD[r]->setCurrentIndex(Clamped(b[3], 23));
        CboEtimeM_AD[r]->setCurrentIndex(Clamped(b[4], 59));
    }
    for (int r = 1; r <= kAutoFkeyRows; ++r) {
        // Six bytes a row: day mask, start, end, and the key number from 0 to 39.
        const uint8_t* b = s.AutoFkey.data() + (r - 1) * 6;
        CboDayType_AF[r]->setCurrentIndex(DayTypeItem(b, 6));
        CboStimeH_AF[r]->setCurrentIndex(Clamped(b[1], 23));
        CboStimeM_AF[r]->setCurrentIndex(Clamped(b[2], 59));
        CboEtimeH_AF[r]->setCurrentIndex(Clamped(b[3], 23));
        CboEtimeM_AF[r]->setCurrentIndex(Clamped(b[4], 59));
        CboAutoFunKey_AF[r]->setCurrentIndex(Clamped(b[5], 39));
    }
    for (int i = 1; i <= kNoActKeys; ++i) {
        // One byte for each box, stored from 0 while the boxes count from 1. Byte 12 selects item
        // 13, "F2-2"; 40 and above, which includes an unset 255, selects "None".
        const uint8_t b = s.NoActFkey[static_cast<size_t>(i - 1)];
        cboFuncKey_NA[i]->setCurrentIndex(b >= kNoKey ? 0 : b + 1);
    }
    // The flag must be released before the call, or DisplayAll would return at once and leave the
    // rows uncoloured and the send button in its initial state.
    refreshing_ = false;
    DisplayAll();
}

// Brings everything derived from the inputs up to date: row colours, end times, the tick count and
// the send button. It starts from the current state each time, so it may be called after any
// change, and a call made during a refresh does nothing.
void F_SetSpecialFunction::DisplayAll() {
    if (refreshing_) return;
    refreshing_ = true;
    const QColor grey = GreyText();
    // Greys the other boxes of a row whose day type is "None". This is colour only: the boxes stay
    // enabled, and their values are still saved.
    const auto rowColour = [&](QComboBox* dayType, std::initializer_list<QComboBox*> others) {
        const QColor colour = dayType->currentIndex() == 0 ? grey : kWhite;
        for (QComboBox* b : others) Paint(b, colour);
    };
    for (int r = 1; r <= kDoorModeRows; ++r) {
        rowColour(CboDayType_DM[r], {CboStimeH_DM[r], CboStimeM_DM[r], CboEtimeH_DM[r],
                                     CboEtimeM_DM[r], CboDoorMode_DM[r]});
        CorrectEnd(CboStimeH_DM[r], CboStimeM_DM[r], CboEtimeH_DM[r], CboEtimeM_DM[r]);
    }
    // Bell rows have a start and a length but no end time, so there is nothing for CorrectEnd to
    // do.
    for (int r = 1; r <= kBellRows; ++r)
        rowColour(CboDayType_BT[r], {CboStimeH_BT[r], CboStimeM_BT[r], CboBellAlarmSec_BT[r]});
    for (int r = 1; r <= kAutoDoorRows; ++r) {
        rowColour(CboDayType_AD[r],
                  {CboStimeH_AD[r], CboStimeM_AD[r], CboEtimeH_AD[r], CboEtimeM_AD[r]});
        CorrectEnd(CboStimeH_AD[r], CboStimeM_AD[r], CboEtimeH_AD[r], CboEtimeM_AD[r]);
    }
    for (int r = 1; r <= kAutoFkeyRows; ++r) {
        rowColour(CboDayType_AF[r], {CboStimeH_AF[r], CboStimeM_AF[r], CboEtimeH_AF[r],
                                     CboEtimeM_AF[r], CboAutoFunKey_AF[r]});
        CorrectEnd(CboStimeH_AF[r], CboStimeM_AF[r], CboEtimeH_AF[r], CboEtimeM_AF[r]);
    }
    for (int i = 1; i <= kNoActKeys; ++i)
        Paint(cboFuncKey_NA[i], cboFuncKey_NA[i]->currentIndex() == 0 ? grey : kWhite);

    int ticked = 0;
    const int rows = ListController->topLevelItemCount();
    for (int r = 0; r < rows; ++r) {
        QTreeWidgetItem* item = ListController->topLevelItem(r);
        const bool on = item->checkState(0) == Qt::Checked;
        ticked += on ? 1 : 0;
        // Setting the colour emits itemChanged. Without refreshing_ that would lead back through
        // ListController_ItemCheck into this loop and also move the keyboard focus.
        for (int c = 0; c < 3; ++c) item->setForeground(c, on ? kTicked : kUnticked);
    }
    LabelControllerTotal->setText(QStringLiteral("%1  /  %2").arg(ticked).arg(rows));
    // busy_ is part of the test because DisplayAll is public and could run during a wait, where
    // the ticks alone would enable the button again.
    CmdSend->setEnabled(ticked > 0 && !busy_);
    refreshing_ = false;
}

// Answers a tick made by the user; changes made by the form itself arrive with refreshing_ set and
// are ignored.
void F_SetSpecialFunction::ListController_ItemCheck() {
    if (refreshing_) return;
    DisplayAll();
    cmdExit->setFocus();
}

// selectAll_ holds what the next click will do, and the caption follows it. Ticking rows by hand
// does not change it, so after ticking every row by hand the first click still ticks all.
void F_SetSpecialFunction::cmdControllerListSelect_Click() {
    if (busy_) return;
    // Held over the loop so that the rows are ticked without a refresh for each one; the single
    // DisplayAll at the end recounts them.
    refreshing_ = true;
    for (int r = 0; r < ListController->topLevelItemCount(); ++r)
        ListController->topLevelItem(r)->setCheckState(0, selectAll_ ? Qt::Checked : Qt::Unchecked);
    refreshing_ = false;
    selectAll_ = !selectAll_;
    cmdControllerListSelect->setText(Text(selectAll_ ? "{67}" : "{68}"));
    DisplayAll();
}

// Writes the boxes back in the byte layout Form_Load reads, so a change to one method needs the
// same change in the other. The tables in Setup() are filled first and then saved together; no
// controller is contacted.
void F_SetSpecialFunction::cmdSave_Click() {
    if (busy_) return;
    SpecialFunctionLists& s = Setup().SpecialFunctionTables;
    for (int r = 1; r <= kDayLightRows; ++r) {
        uint8_t* b = s.DayLight.data() + (r - 1) * 5;
        const QDate d = DTPickerDate_DL[r]->date();
        const QTime t = DTPickerTime_DL[r]->time();
        // 2031 is stored as 31, and Form_Load adds the 2000 again.
        b[0] = static_cast<uint8_t>(d.year() % 100);
        b[1] = static_cast<uint8_t>(d.month());
        b[2] = static_cast<uint8_t>(d.day());
        b[3] = static_cast<uint8_t>(t.hour());
        b[4] = static_cast<uint8_t>(t.minute());
    }
    for (int r = 1; r <= kDoorModeRows; ++r) {
        uint8_t* b = s.DoorMode.data() + (r - 1) * 6;
        // Choosing "None" clears only the mask. The times and the mode are stored as they stand
        // and come back when the form is next loaded.
        b[0] = DayTypeMask(CboDayType_DM[r]);
        b[1] = Index(CboStimeH_DM[r]);
        b[2] = Index(CboStimeM_DM[r]);
        b[3] = Index(CboEtimeH_DM[r]);
        b[4] = Index(CboEtimeM_DM[r]);
        b[5] = Index(CboDoorMode_DM[r]);
    }
    for (int r = 1; r <= kBellRows; ++r) {
        uint8_t* b = s.BellTime.data() + (r - 1) * 4;
        b[0] = DayTypeMask(CboDayType_BT[r]);
        b[1] = Index(CboStimeH_BT[r]);
        b[2] = Index(CboStimeM_BT[r]);
        b[3] = Index(CboBellAlarmSec_BT[r]);
    }
    for (int r = 1; r <= kAutoDoorRows; ++r) {
        uint8_t* b = s.AutoDoor.data() + (r - 1) * 5;
        b[0] = DayTypeMask(CboDayType_AD[r]);
        b[1] = Index(CboStimeH_AD[r]);
        b[2] = Index(CboStimeM_AD[r]);
        b[3] = Index(CboEtimeH_AD[r]);
        b[4] = Index(CboEtimeM_AD[r]);
    }
    for (int r = 1; r <= kAutoFkeyRows; ++r) {
        uint8_t* b = s.AutoFkey.data() + (r - 1) * 6;
        b[0] = DayTypeMask(CboDayType_AF[r]);
        b[1] = Index(CboStimeH_AF[r]);
        b[2] = Index(CboStimeM_AF[r]);
        b[3] = Index(CboEtimeH_AF[r]);
        b[4] = Index(CboEtimeM_AF[r]);
        b[5] = Index(CboAutoFunKey_AF[r]);
    }
    for (int i = 1; i <= kNoActKeys; ++i) {
        const int item = cboFuncKey_NA[i]->currentIndex();
        // Undoes the shift by one: item 13 is stored as key 12. "None", or no selection, is stored
        // as 40.
        s.NoActFkey[static_cast<size_t>(i - 1)] =
            static_cast<uint8_t>(item <= 0 ? kNoKey : item - 1);
    }
    Mod_Setup::SaveSetup();
    DisplayAll();
}

// Sends the chosen table to each ticked controller in list order, then starts the wait. The
// senders get only a controller number, so what is in the boxes is not handed to them from here.
void F_SetSpecialFunction::CmdSend_Click() {
    if (busy_) return;
    busy_ = true;
    SetActionsEnabled(false);
    using Sender = bool (*)(int);
    // The order must match the entries of cboSelectItem; a sender in the wrong place would
    // transfer a different table from the one named on screen.
    static constexpr Sender kSenders[] = {
        Mod_TransferData::fnc_SendDayLight, Mod_TransferData::fnc_SendDoorMode,
        Mod_TransferData::fnc_SendBellTime, Mod_TransferData::fnc_SendAutoDoor,
        Mod_TransferData::fnc_SendAutoFkey, Mod_TransferData::fnc_SendNoActFkey};
    const int item = cboSelectItem->currentIndex();
    unreached_.clear();
    tried_ = 0;
    // The name is kept now because the report comes only after the wait, in TimerDelay1000_Timer.
    sentWhat_ = cboSelectItem->currentText();
    // Without a valid selection nothing is sent and tried_ stays 0, but the wait below still runs,
    // and its end is what unlocks the form.
    if (item >= 0 && item < static_cast<int>(std::size(kSenders))) {
        for (int r = 0; r < ListController->topLevelItemCount(); ++r) {
            if (ListController->topLevelItem(r)->checkState(0) != Qt::Checked) continue;
            ++tried_;
            // A failed controller is noted and the loop goes on, so one that does not answer does
            // not keep the others from being tried.
            if (!kSenders[item](r + 1)) unreached_ << controllers::UnreachedLine(r + 1);
        }
    }
    DelayTimeRoutine(kSendWaitSeconds);
}

// Sets the lock itself as well, since it is public and can be called without CmdSend_Click.
void F_SetSpecialFunction::DelayTimeRoutine(int16_t seconds) {
    busy_ = true;
    SetActionsEnabled(false);
    // If the wait does not begin, the tick handler is called directly, because that is the place
    // where the form is unlocked.
    if (!controllers::BeginProgressWait(TimerDelay1000, *ProgressBar1, seconds))
        TimerDelay1000_Timer();
}

void F_SetSpecialFunction::TimerDelay1000_Timer() {
    // Until the wait is over each tick ends here, with the form still locked.
    if (!controllers::ProgressWaitTick(TimerDelay1000, *ProgressBar1)) return;
    // busy_ has to be cleared before DisplayAll, which keeps the send button off while it is set.
    // DisplayAll in turn follows SetActionsEnabled, which enables that button even when no
    // controller is ticked.
    busy_ = false;
    SetActionsEnabled(true);
    DisplayAll();
    // The report uses the values kept by CmdSend_Click, so the list of unreached controllers is
    // emptied only afterwards. The signal comes last, when the form is usable again.
    controllers::TellUnreached(sentWhat_, unreached_, tried_, windowTitle());
    unreached_.clear();
    emit waitFinished();
}

// Disabling the two frames also disables the widgets inside them: the schedule tabs, the
// controller list and its select button.
void F_SetSpecialFunction::SetActionsEnabled(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{Frame2, Frame3, cboSelectItem, CmdSend, cmdSave, cmdExit})
        w->setEnabled(on);
}

// The exit button and the Escape key both arrive here, so the test covers Escape even though the
// button is disabled during a wait.
void F_SetSpecialFunction::reject() {
    if (busy_) return;  // a send and its wait end before the form may close
    QDialog::reject();
}

void F_SetSpecialFunction::closeEvent(QCloseEvent* event) {
    // Closing through the window frame comes in as a close event. Ignoring it keeps the window
    // open until the wait is over.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
