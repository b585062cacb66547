/*
 * Edits the site's time zones in memory, saves the table to the database after each update or
 * delete, and moves it to and from the controllers. current_ is the 1-based record on show, 0 for
 * none, and together with editing_ and adding_ it decides which widgets DisplayAll enables. The
 * handlers change that state first and then call DisplayAll, which derives the whole form from it.
 * Device work runs between Lock and Unlock. A read or controller delete unlocks before its handler
 * returns, while a send stays locked until TimerTick sees the end of the wait.
 */
#include "controllers/f_settimezone.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_daymask.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/twips.h"
#include "controllers/progress_wait.h"
#include "data/controller_handle.h"
#include "data/device_controls.h"
#include "data/mod_transferdata_rules.h"
#include "data/site_tables.h"
#include "data/site_tables_db.h"

namespace {

// Must hold the fullest listing TimezoneInfoDisplay can make: 2048 slots from row 2 on, with an
// empty row between groups of eight, end at row 1 + 2048 + 255 = 2304.
constexpr int kGridRows = 3000;
// 256 zones of eight day slots each; changing one number without the other would shift the zone
// numbers worked out from the slot index.
constexpr int kSlots = 2048;
// Zones the builder gives slots to; 255 and 256 have slots of their own beyond the form's 254.
constexpr int kBuilderZones = 256;

using Mod_LanguageTable::Text;

// Tries the longer formats first, so "08:30:00" and "9:05" both parse. Empty or malformed text
// becomes midnight, because a QTimeEdit ignores an invalid time and would go on showing the
// previous zone's value.
QTime ParseTime(const QString& text) {
    for (const char* format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QLatin1String(format));
        if (t.isValid()) return t;
    }
    return QTime(0, 0);
}

// The combo's index of a stored number; 0 ("None") when it is not 1 to 254.
int ZoneIndex(const QString& number) {
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    // The number can serve as the index because the "None" entry takes position 0 and zone n
    // follows at position n. A stored "007" selects entry 7, while "255" or "abc" selects 0.
    return ok && n >= 1 && n <= site::kMaxTimezones ? n : 0;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text = {}) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* Label(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

// The order matters: Build creates the widgets that the later calls use, and the zone table is
// read before current_ and the first DisplayAll depend on it.
F_SetTimezone::F_SetTimezone(QWidget* parent) : DeviceWindow(parent) {
    setObjectName(QStringLiteral("F_SetTimezone"));
    Build();
    Mod_MutiLanguage::SetLanguage_SetTimezone(this);
    ApplyFormFont(this);
    Mod_Database::fnc_ReadTimezoneTable();

    editing_ = adding_ = false;
    current_ = 0;
    TimezoneListClear();

    // This entry at position 0 keeps index and zone number equal in the loop below; UpdateClick
    // stores the index itself as the number.
    ComboTimezoneNo->addItem(Text(37));
    for (int n = 1; n <= site::kMaxTimezones; ++n)
        ComboTimezoneNo->addItem(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
    // Two entries come before the controllers, so controller k sits at index k + 1. TZinfoClick
    // undoes this offset, and adding another leading entry would make it read the wrong
    // controller.
    ComboController->addItem(Text(37));
    ComboController->addItem(Text(67));
    const site::ControllerTable& c = site::Controllers();
    for (int k = 1; k <= c.ControllerCount; ++k)
        ComboController->addItem(c.ID[k] + u'(' + c.ControllerName[k] + u')');
    ComboController->setCurrentIndex(0);

    // Records count from 1, and 0 stands for an empty table, which DisplayAll handles in a branch
    // of its own.
    if (site::Timezones().TimezoneCount > 0) current_ = 1;
    DisplayAll();
}

// Creates the widgets, arranges them in an editing half on the left and a controller half on the
// right, and connects the signals last, when the widgets they refer to exist.
void F_SetTimezone::Build() {
    auto* top = new QGridLayout;
    top->addWidget(Label(this, QStringLiteral("lblLabels_0")), 0, 0);
    ComboTimezoneNo = new QComboBox(this);
    ComboTimezoneNo->setObjectName(QStringLiteral("ComboTimezoneNo"));
    top->addWidget(ComboTimezoneNo, 0, 1);
    top->addWidget(Label(this, QStringLiteral("lblLabels_1")), 1, 0);
    txtTimezoneName = new QLineEdit(this);
    txtTimezoneName->setObjectName(QStringLiteral("txtTimezoneName"));
    top->addWidget(txtTimezoneName, 1, 1);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame2"));
    auto* days = new QGridLayout(frame);
    days->addWidget(Label(frame, QStringLiteral("SSPanel1_2")), 0, 0);
    days->addWidget(Label(frame, QStringLiteral("SSPanel1_16")), 0, 1);
    days->addWidget(Label(frame, QStringLiteral("SSPanel1_17")), 0, 2);
    // Row headings as the caption table numbers them: holiday, Sunday, then Monday to Saturday.
    const int headings[8] = {14, 15, 3, 5, 7, 9, 11, 13};
    for (int r = 0; r < 8; ++r) {
        days->addWidget(Label(frame, QStringLiteral("SSPanel1_%1").arg(headings[r])), r + 1, 0);
        for (int half = 0; half < 2; ++half) {
            // Two pickers per day row, numbered from 1: row 0 gets 1 and 2, row 7 gets 15 and 16.
            // The same index addresses TimeZoneTime, so the numbering must match the stored table.
            // Element 0 of DTPickerTime stays null, and loops over the array must start at 1.
            const int i = 2 * r + 1 + half;
            auto* picker = new QTimeEdit(frame);
            picker->setObjectName(QStringLiteral("DTPickerTime_%1").arg(i));
            picker->setDisplayFormat(QStringLiteral("HH:mm"));
            DTPickerTime[static_cast<size_t>(i)] = picker;
            days->addWidget(picker, r + 1, 1 + half);
        }
    }

    auto* browse = new QHBoxLayout;
    cmdPreviousEnd = Button(this, "cmdPreviousEnd", QStringLiteral("|<"));
    cmdPrevious = Button(this, "cmdPrevious", QStringLiteral("<"));
    cmdNext = Button(this, "cmdNext", QStringLiteral(">"));
    cmdNextEnd = Button(this, "cmdNextEnd", QStringLiteral(">|"));
    lblStatus = Label(this, QStringLiteral("lblStatus"));
    for (QWidget* w : {static_cast<QWidget*>(cmdPreviousEnd), static_cast<QWidget*>(cmdPrevious),
                       static_cast<QWidget*>(lblStatus), static_cast<QWidget*>(cmdNext),
                       static_cast<QWidget*>(cmdNextEnd)})
        browse->addWidget(w);

    auto* edits = new QHBoxLayout;
    cmdAdd = Button(this, "cmdAdd");
    cmdEdit = Button(this, "cmdEdit");
    cmdDelete = Button(this, "cmdDelete");
    cmdUpdate = Button(this, "cmdUpdate");
    cmdCancel = Button(this, "cmdCancel");
    CmdSend = Button(this, "CmdSend");
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDelete, cmdUpdate, cmdCancel, CmdSend})
        edits->addWidget(b);

    auto* device = new QHBoxLayout;
    device->addWidget(Label(this, QStringLiteral("lblLabels_3")));
    ComboController = new QComboBox(this);
    ComboController->setObjectName(QStringLiteral("ComboController"));
    device->addWidget(ComboController);
    cmdTZinfo = Button(this, "cmdTZinfo");
    cmdDeleteTZ = Button(this, "cmdDeleteTZ");
    device->addWidget(cmdTZinfo);
    device->addWidget(cmdDeleteTZ);

    GridTZdisplay = new QTableWidget(this);
    GridTZdisplay->setObjectName(QStringLiteral("GridTZdisplay"));
    GridTZdisplay->horizontalHeader()->hide();
    GridTZdisplay->verticalHeader()->hide();
    GridTZdisplay->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    TimerDelay1000 = new QTimer(this);
    TimerDelay1000->setObjectName(QStringLiteral("TimerDelay1000"));
    TimerDelay1000->setInterval(1000);
    cmdExit = Button(this, "cmdExit");

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(frame);
    left->addLayout(browse);
    left->addLayout(edits);
    auto* right = new QVBoxLayout;
    right->addLayout(device);
    right->addWidget(GridTZdisplay);
    right->addWidget(ProgressBar1);
    right->addWidget(cmdExit);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right);

    connect(cmdPreviousEnd, &QPushButton::clicked, this, &F_SetTimezone::FirstClick);
    connect(cmdPrevious, &QPushButton::clicked, this, &F_SetTimezone::PreviousClick);
    connect(cmdNext, &QPushButton::clicked, this, &F_SetTimezone::NextClick);
    connect(cmdNextEnd, &QPushButton::clicked, this, &F_SetTimezone::LastClick);
    connect(cmdAdd, &QPushButton::clicked, this, &F_SetTimezone::AddClick);
    connect(cmdEdit, &QPushButton::clicked, this, &F_SetTimezone::EditClick);
    connect(cmdDelete, &QPushButton::clicked, this, &F_SetTimezone::DeleteClick);
    connect(cmdUpdate, &QPushButton::clicked, this, &F_SetTimezone::UpdateClick);
    connect(cmdCancel, &QPushButton::clicked, this, &F_SetTimezone::CancelClick);
    connect(CmdSend, &QPushButton::clicked, this, &F_SetTimezone::SendClick);
    connect(cmdTZinfo, &QPushButton::clicked, this, &F_SetTimezone::TZinfoClick);
    connect(cmdDeleteTZ, &QPushButton::clicked, this, &F_SetTimezone::DeleteTZClick);
    connect(cmdExit, &QPushButton::clicked, this, &F_SetTimezone::reject);
    // activated fires on a user's choice but not on setCurrentIndex, so DisplayAll and
    // TimezoneNoClick can set these boxes without calling themselves again.
    connect(ComboTimezoneNo, &QComboBox::activated, this, &F_SetTimezone::TimezoneNoClick);
    connect(ComboController, &QComboBox::activated, this, [this] { DisplayAll(); });
    connect(TimerDelay1000, &QTimer::timeout, this, &F_SetTimezone::TimerTick);
}

// The headings are ordinary cells in row 0, as the grid's own headers are hidden. clear() removes
// them along with the data, so they have to be written again each time.
void F_SetTimezone::TimezoneListClear() {
    GridTZdisplay->clear();
    GridTZdisplay->setColumnCount(3);
    GridTZdisplay->setRowCount(kGridRows);
    const int widths[3] = {2000, 1300, 1300};
    for (int c = 0; c < 3; ++c) GridTZdisplay->setColumnWidth(c, TwipsToPixels(widths[c]));
    const QString headings[3] = {QStringLiteral("  ") + Text(97),
                                 QStringLiteral("  ") + Text(26) + u' ' + Text(168),
                                 QStringLiteral("  ") + Text(27) + u' ' + Text(168)};
    for (int c = 0; c < 3; ++c) GridTZdisplay->setItem(0, c, new QTableWidgetItem(headings[c]));
}

// Turns the record and browse widgets off first and then enables what the current mode allows, so
// a widget left out of a branch stays disabled instead of keeping its state from the mode before.
void F_SetTimezone::DisplayAll() {
    const site::TimezoneTable& t = site::Timezones();
    for (QWidget* w :
         {static_cast<QWidget*>(cmdPreviousEnd), static_cast<QWidget*>(cmdPrevious),
          static_cast<QWidget*>(cmdNext), static_cast<QWidget*>(cmdNextEnd),
          static_cast<QWidget*>(cmdAdd), static_cast<QWidget*>(cmdEdit),
          static_cast<QWidget*>(cmdDelete), static_cast<QWidget*>(cmdUpdate),
          static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(CmdSend),
          static_cast<QWidget*>(ComboTimezoneNo), static_cast<QWidget*>(txtTimezoneName)})
        w->setEnabled(false);
    for (int i = 1; i <= site::kTimeKinds; ++i)
        DTPickerTime[static_cast<size_t>(i)]->setEnabled(false);
    cmdTZinfo->setEnabled(ComboController->currentIndex() != 0);
    cmdDeleteTZ->setEnabled(true);
    ComboController->setEnabled(true);
    cmdExit->setEnabled(true);

    const QString position = QStringLiteral("%1/%2").arg(current_).arg(t.TimezoneCount);
    if (editing_ || adding_) {
        // A new zone starts without number and name, but the pickers are left alone, so it begins
        // with the times shown last. When editing, nothing is reloaded from the table, and what
        // the user has typed survives a redraw.
        if (adding_) {
            ComboTimezoneNo->setCurrentIndex(0);
            txtTimezoneName->clear();
        }
        // A zone cannot be saved without a number. After Add the box has just been set to 0, so
        // the button stays off until TimezoneNoClick accepts a choice.
        cmdUpdate->setEnabled(ComboTimezoneNo->currentIndex() != 0);
        cmdCancel->setEnabled(true);
        ComboTimezoneNo->setEnabled(true);
        txtTimezoneName->setEnabled(true);
        for (int i = 1; i <= site::kTimeKinds; ++i)
            DTPickerTime[static_cast<size_t>(i)]->setEnabled(true);
        lblStatus->setText(u'[' + Text(adding_ ? 22 : 23) + QStringLiteral("]   ") + position);
    } else {
        lblStatus->setText(QStringLiteral(" [") + Text(28) + QStringLiteral("]    ") + position);
        // At record 1 of 3 only the forward buttons come on, at 3 of 3 only the backward ones.
        // With an empty table current_ and the count are both 0 and all four stay off.
        cmdPreviousEnd->setEnabled(current_ > 1);
        cmdPrevious->setEnabled(current_ > 1);
        cmdNext->setEnabled(current_ < t.TimezoneCount);
        cmdNextEnd->setEnabled(current_ < t.TimezoneCount);
        cmdAdd->setEnabled(current_ != site::kMaxTimezones);
        CmdSend->setEnabled(true);
        if (current_ == 0) {
            // Nothing to show, also after the only zone was deleted.
            ComboTimezoneNo->setCurrentIndex(0);
            txtTimezoneName->clear();
        } else {
            cmdEdit->setEnabled(true);
            cmdDelete->setEnabled(true);
            txtTimezoneName->setText(t.TimeZoneName[static_cast<size_t>(current_)]);
            // The record's position and its zone number are separate things: record 1 may well
            // hold zone 7. A stored number the box does not offer shows as entry 0.
            ComboTimezoneNo->setCurrentIndex(
                ZoneIndex(t.TimeZoneNo[static_cast<size_t>(current_)]));
            for (int i = 1; i <= site::kTimeKinds; ++i)
                DTPickerTime[static_cast<size_t>(i)]->setTime(ParseTime(
                    t.TimeZoneTime[static_cast<size_t>(current_)][static_cast<size_t>(i)]));
        }
    }
    // Has to come last, since the code above enables widgets without looking at busy_; a redraw
    // during a transfer would otherwise open the form again.
    if (busy_) DisableActions();
}

void F_SetTimezone::FirstClick() {
    current_ = 1;
    DisplayAll();
}

void F_SetTimezone::PreviousClick() {
    if (current_ > 1) --current_;
    DisplayAll();
}

void F_SetTimezone::NextClick() {
    if (current_ < site::Timezones().TimezoneCount) ++current_;
    DisplayAll();
}

void F_SetTimezone::LastClick() {
    current_ = site::Timezones().TimezoneCount;
    DisplayAll();
}

// Points current_ at the first free record without raising the count, so the table stays untouched
// until UpdateClick. With three zones stored the status reads "4/3" while adding.
void F_SetTimezone::AddClick() {
    adding_ = true;
    editing_ = false;
    current_ = static_cast<int16_t>(site::Timezones().TimezoneCount + 1);
    DisplayAll();
}

void F_SetTimezone::EditClick() {
    editing_ = true;
    adding_ = false;
    DisplayAll();
}

// Keeps zone numbers unique. If another record already has the chosen number, the box falls back
// to entry 0, which also disables cmdUpdate. The current record is skipped so that a zone being
// edited may keep its own number: with zones 3 and 5 stored and 5 being edited, choosing 3 is
// refused and choosing 5 is accepted.
void F_SetTimezone::TimezoneNoClick(int index) {
    const site::TimezoneTable& t = site::Timezones();
    for (int z = 1; z <= t.TimezoneCount; ++z) {
        if (z == current_) continue;
        if (t.TimeZoneNo[static_cast<size_t>(z)].trimmed().toInt() == index) {
            ComboTimezoneNo->setCurrentIndex(0);
            break;
        }
    }
    if (editing_ || adding_) cmdUpdate->setEnabled(ComboTimezoneNo->currentIndex() != 0);
}

void F_SetTimezone::UpdateClick() {
    const int number = ComboTimezoneNo->currentIndex();
    // With every number taken the box cannot leave "None", so this never saves a 255th zone.
    if (number == 0 || current_ < 1 || current_ > site::kMaxTimezones) return;
    site::TimezoneTable& t = site::Timezones();
    const auto z = static_cast<size_t>(current_);
    QString name = txtTimezoneName->text();
    // An empty name is replaced by one built from caption texts and the zone number, so a saved
    // record has a name to show.
    if (name.isEmpty()) name = Text(197) + u' ' + Text(97) + u'T' + QString::number(number);
    t.TimeZoneNo[z] = QString::number(number);
    t.TimeZoneName[z] = name;
    for (int i = 1; i <= site::kTimeKinds; ++i)
        t.TimeZoneTime[z][static_cast<size_t>(i)] =
            DTPickerTime[static_cast<size_t>(i)]->time().toString(QStringLiteral("HH:mm:ss"));
    // A new record counts only after its fields are filled and before the table is written, so the
    // count and the contents agree at the moment of saving.
    if (adding_) ++t.TimezoneCount;
    Mod_Database::fnc_WriteTimezoneTable();
    editing_ = adding_ = false;
    DisplayAll();
}

void F_SetTimezone::DeleteClick() {
    site::TimezoneTable& t = site::Timezones();
    if (current_ < 1 || current_ > t.TimezoneCount) return;
    // Closes the gap by moving the later records down one place. Deleting record 2 of 4 copies 3
    // to 2 and 4 to 3, and the count drops to 3. The old record 4 keeps its contents, but it now
    // lies beyond the count.
    for (int z = current_; z < t.TimezoneCount; ++z) {
        const auto to = static_cast<size_t>(z);
        t.TimeZoneNo[to] = t.TimeZoneNo[to + 1];
        t.TimeZoneName[to] = t.TimeZoneName[to + 1];
        t.TimeZoneTime[to] = t.TimeZoneTime[to + 1];
    }
    --t.TimezoneCount;
    Mod_Database::fnc_WriteTimezoneTable();
    // Reused here because current_ may now point past the end: after deleting record 4 of 4 it is
    // still 4 while the count is 3, and CancelClick moves it to 1.
    CancelClick();
}

void F_SetTimezone::CancelClick() {
    const int16_t count = site::Timezones().TimezoneCount;
    // With an empty table current_ becomes 0 first, so the next test cannot move it to 1, a record
    // that does not exist. Otherwise a cancelled Add, which stood at count + 1, goes back to
    // record 1, and a cancelled edit stays where it was.
    if (count == 0) current_ = 0;
    if (current_ > count) current_ = 1;
    editing_ = adding_ = false;
    DisplayAll();
}

void F_SetTimezone::LogUnacquired(int k, const char* procedure) {
    int32_t code = 0;
    // The error code is fetched only when the controller resolves to a device control; otherwise
    // code stays 0 and the log line is written with that.
    if (const device::ControllerHandle c = device::Resolve(k); c.element)
        c.element->GetLastError(c.machine, code);
    mdl_function::fnc_ErrorLog(
        {code, device::DeviceErrorText(code),
         QStringLiteral("Controller %1 (%2)").arg(k).arg(site::Controllers().ID[k])},
        QStringLiteral("F_SetTimezone - %1_err").arg(QLatin1String(procedure)));
}

void F_SetTimezone::ReportUnsentZones() {
    const site::TimezoneTable& t = site::Timezones();
    QStringList unsent;
    for (int z = 1; z <= t.TimezoneCount; ++z) {
        bool ok = false;
        const int n = t.TimeZoneNo[static_cast<size_t>(z)].trimmed().toInt(&ok);
        // The limit is the builder's 256, not the form's 254, so a stored 255 or 256 is not
        // reported although the number box cannot show it. Text that is no number, or a value such
        // as 300, is listed.
        if (!ok || n < 1 || n > kBuilderZones)
            unsent << Text(197) + u' ' + Text(97) + t.TimeZoneNo[static_cast<size_t>(z)] +
                          QStringLiteral(" (") + t.TimeZoneName[static_cast<size_t>(z)] + u')';
    }
    if (!unsent.isEmpty())
        ShowMessage(
            QStringLiteral("Not sent, no such zone number on a controller:\n") + unsent.join(u'\n'),
            QStringLiteral("Error"));
}

void F_SetTimezone::SendClick() {
    if (busy_) return;
    // Locks before the message box and the transfer, so that a second click finds busy_ set. There
    // is no Unlock in this handler: the wait started at its end brings it through TimerTick.
    Lock();
    Mod_TransferData::BlankTimezoneRows();
    ReportUnsentZones();
    const int selection = ComboController->currentIndex();
    // The combo index is passed on unchanged, not as a controller number. What comes back are the
    // controllers that could not be acquired; each gets a log line and the wait runs all the same.
    for (int k : Mod_TransferData::fnc_SendTimezone(selection)) LogUnacquired(k, "CmdSend_Click");
    DelayTimeRoutine(kSendWaitSeconds);
}

void F_SetTimezone::TZinfoClick() {
    const int selection = ComboController->currentIndex();
    // Below index 2 no single controller is chosen, so there is nothing to read.
    if (busy_ || selection < 2) return;
    Lock();
    Mod_TransferData::BlankTimezoneRows();
    TimezoneListClear();
    // The view reads one controller: selection s from 2 is controller s - 1.
    const int k = selection - 1;
    if (k <= site::Controllers().ControllerCount && !Mod_TransferData::fnc_GetTimezone(k))
        LogUnacquired(k, "cmdTZinfo_Click");
    // Runs after a failed read as well. The grid was cleared before, and it then lists just those
    // slots of the device table that are marked in use.
    TimezoneInfoDisplay();
    TimerDelay1000->stop();
    ProgressBar1->setValue(ProgressBar1->maximum());
    Unlock();
}

// Works on the controllers alone: it blanks the device rows and sends that buffer without filling
// zones in between. The form's own table and the database are not changed, so SendClick can send
// the zones again.
void F_SetTimezone::DeleteTZClick() {
    const int selection = ComboController->currentIndex();
    if (busy_ || selection == 0) return;
    Lock();
    Mod_TransferData::BlankTimezoneRows();
    TimezoneListClear();
    for (int k : Mod_TransferData::fnc_SendTimezoneBuffer(selection))
        LogUnacquired(k, "cmdDeleteTZ_Click");
    // No wait follows here, so the bar is set to full directly and the form is unlocked in the
    // same call.
    TimerDelay1000->stop();
    ProgressBar1->setValue(ProgressBar1->maximum());
    Unlock();
}

// Lists the device table one slot per row. A slot is six integers: the in-use mark, the day mask,
// then hour and minute of the first time and of the second.
void F_SetTimezone::TimezoneInfoDisplay() {
    static const QStringList kDays = {QStringLiteral("HOL,"), QStringLiteral("SUN,"),
                                      QStringLiteral("MON,"), QStringLiteral("TUE,"),
                                      QStringLiteral("WED,"), QStringLiteral("THU,"),
                                      QStringLiteral("FRI,"), QStringLiteral("SAT,")};
    const Mod_TransferData::TimezoneRows& rows = Mod_TransferData::TimezoneDeviceTable();
    const auto two = [](int32_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const auto put = [this](int row, int column, const QString& text) {
        // Cells past the last grid row are dropped, since the table widget has no such row to hold
        // them.
        if (row < kGridRows) GridTZdisplay->setItem(row, column, new QTableWidgetItem(text));
    };
    int row = 1;
    int shown = 0;
    for (int s = 0; s < kSlots; ++s) {
        const int32_t* slot = rows.data() + s * 6;
        if (slot[0] != 1) continue;
        ++row;
        // The texts in kDays must match fnc_DayMaskText exactly, comma included, because their
        // position picks the caption: "MON," is at 2 and gives Text(179). A mask that matches none
        // of them leaves the first column empty, but its times are still shown.
        const auto day = kDays.indexOf(Mod_DayMask::fnc_DayMaskText(slot[1]));
        if (day >= 0)
            put(row, 0,
                QStringLiteral(" [") + Text(97) + u'.' +
                    QStringLiteral("%1").arg(s / 8 + 1, 3, 10, QLatin1Char('0')) +
                    QStringLiteral("] ") + Text(177 + static_cast<int>(day)));
        put(row, 1, two(slot[2]) + u':' + two(slot[3]));
        put(row, 2, two(slot[4]) + u':' + two(slot[5]));
        // Leaves an empty row after eight listed slots: the first eight fill rows 2 to 9 and the
        // ninth goes to row 11. It counts slots shown, so the groups match the zones only when
        // zones have all eight slots in use.
        if (++shown % 8 == 0) ++row;
    }
}

void F_SetTimezone::SetWaitTickMs(int ms) {
    TimerDelay1000->setInterval(ms);
}

void F_SetTimezone::DelayTimeRoutine(int seconds) {
    // With zero or fewer seconds no timer starts, and the direct call to TimerTick finds the bar
    // already at its end. The form unlocks and waitFinished is emitted before this returns.
    if (!controllers::BeginProgressWait(*TimerDelay1000, *ProgressBar1, seconds)) TimerTick();
}

void F_SetTimezone::TimerTick() {
    if (!controllers::ProgressWaitTick(*TimerDelay1000, *ProgressBar1)) return;
    // Unlocks before the signal, so a receiver finds Busy() false and can start the next action.
    Unlock();
    emit waitFinished();
}

void F_SetTimezone::DisableActions() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             cmdPreviousEnd, cmdPrevious, cmdNext, cmdNextEnd, cmdAdd, cmdEdit, cmdDelete,
             cmdUpdate, cmdCancel, CmdSend, ComboTimezoneNo, txtTimezoneName, ComboController,
             cmdTZinfo, cmdDeleteTZ, cmdExit})
        w->setEnabled(false);
    for (int i = 1; i <= site::kTimeKinds; ++i)
        DTPickerTime[static_cast<size_t>(i)]->setEnabled(false);
}

void F_SetTimezone::Lock() {
    busy_ = true;
    DisableActions();
}

void F_SetTimezone::Unlock() {
    // Must be cleared before DisplayAll, which would otherwise disable everything again. The
    // redraw restores the buttons that fit the current record and mode.
    busy_ = false;
    DisplayAll();
}

void F_SetTimezone::reject() {
    // Closing mid-send would leave a controller held and the wait's timer firing on a dead form.
    if (busy_) return;
    QDialog::reject();
}
