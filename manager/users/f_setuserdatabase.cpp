/*
 * Shows the user table one record at a time and lets the operator add, edit and delete users.
 * Everything turns on mode_ (Browse, New or Edit) and current_, the number of the user shown,
 * counted from 1 with 0 for nobody. Handlers change these two and call DisplayAll, which sets the
 * buttons and loads a record into shown_ and the fields through Fill. On OK the entries are
 * checked, FromWindow lays the fields over a copy of shown_, a typed password is hashed off the
 * window's thread, and SaveUser stores the result. Stored values that a list or date picker cannot
 * show are kept and written back as they were.
 */
#include "users/f_setuserdatabase.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "config/form_font.h"
#include "config/job_thread.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/number_text.h"
#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/scanner_process.h"
#include "config/setup_config.h"
#include "data/db_text.h"
#include "data/mod_cardfunction.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "users/enrolment_start.h"
#include "users/f_setusersearch.h"

namespace {

using members::UserTable;
using UserEditing::Duplicate;
using UserEditing::UserRecord;
using namespace members::FieldLength;

// A date picker at this value shows no date: the stored text was no date.
const QDate kNoDate(1752, 9, 14);
// The retirement date that a double-click on a tab label puts in the picker; a new user's record
// starts from kNewRetired instead.
const QDate kLoadRetired(2030, 12, 30);
const QDate kNewRetired(2030, 1, 1);
// The stored zone value behind item 1 of the zone lists, and the highest zone number that is
// accepted when reading.
constexpr int kNoZone = 257;

using Mod_LanguageTable::Text;

std::optional<int32_t> Whole(const QString& text, int32_t lo, int32_t hi) {
    return NumberText::StrictInt(text.toStdString(), lo, hi);
}

// The item a stored position shows; -1 (no item) when it names none of the list.
int Item(const QString& stored, const QComboBox* list) {
    // The list must be filled already, since its length sets the upper bound. With the three items
    // of ComboSex a stored "2" gives item 2, while "7" gives -1 and leaves the box empty.
    return Whole(stored, 0, list->count() - 1).value_or(-1);
}

// The position of the chosen item, or the stored text when none is chosen.
QString Position(const QComboBox* list, const QString& kept) {
    // Together with Item this makes a round trip: a stored value the list does not know shows as
    // no item and is saved unchanged unless the operator chooses one.
    return list->currentIndex() < 0 ? kept : QString::number(list->currentIndex());
}

// Finds the list item for a stored zone number. Items 0 and 1 are the fixed values 0 and kNoZone,
// so table entry k sits at item k + 1: if entry 3 of the table has number 5, a stored "5" gives
// item 4. Of two entries with the same number the first wins.
int ZoneItem(const QString& stored) {
    const std::optional<int32_t> n = Whole(stored, 0, kNoZone);
    if (!n) return -1;
    if (*n == 0) return 0;
    if (*n == kNoZone) return 1;
    const site::TimezoneTable& z = site::Timezones();
    const int count = std::min<int>(z.TimezoneCount, site::kMaxTimezones);
    // Compared as numbers, not as text. An entry that is no number in range reads as empty and
    // cannot match, because n holds a value here.
    for (int k = 1; k <= count; ++k)
        if (Whole(z.TimeZoneNo[k], 0, kNoZone) == n) return k + 1;
    return -1;
}

// The reverse of ZoneItem, relying on FillLists having added the table entries in order from item
// 2. Item 4 reads entry 3 and returns its number as the table spells it; with no item chosen the
// stored text is kept.
QString ZoneValue(const QComboBox* list, const QString& kept) {
    const int i = list->currentIndex();
    if (i < 0) return kept;
    if (i == 0) return QStringLiteral("0");
    if (i == 1) return QString::number(kNoZone);
    return site::Timezones().TimeZoneNo[i - 1];
}

// Reads a stored date, first from the whole text and then from the part before the first space, so
// that a date followed by a time of day can still be used. The result is an invalid date when
// neither reads; Fill turns that into kNoDate.
QDate StoredDate(const QString& text) {
    const QString t = text.trimmed();
    QDate d = QDate::fromString(DbText::NormalizeDate(t), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) {
        d = QDate::fromString(DbText::NormalizeDate(t.section(u' ', 0, 0)),
                              QStringLiteral("yyyy-MM-dd"));
    }
    return d;
}

// A picker still at kNoDate means the stored text could not be read as a date and nobody picked
// another, so that text goes back untouched.
QString DateValue(const QDateEdit* picker, const QString& kept) {
    return picker->date() == kNoDate ? kept : picker->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// NewUserDefaults fills the middle and last name with "None", so that word has to count as no name
// here.
bool NamePresent(const QString& name) {
    const QString n = name.trimmed();
    return !n.isEmpty() && n != QLatin1String("None");
}

}  // namespace

// The order matters: the widgets must exist before texts and font are applied to them, and the
// lists must be filled before DisplayAll, because Item and ZoneItem look for the stored values
// among their items.
F_SetUserDatabase::F_SetUserDatabase(UserEditing::EditorLinks links, QWidget* parent)
    : DeviceWindow(parent), links_(std::move(links)) {
    setObjectName(QStringLiteral("F_SetUserDatabase"));
    // No control box: Exit closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Both dialogs are reached through function members that can be replaced or emptied; the
    // places that call them test for an empty one first.
    PhotoDialog = [](QWidget* owner, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, QString(), folder, filter);
    };
    // The search window runs modally and reports a chosen user by table number, which MoveBySearch
    // shows at once behind it.
    OpenUserSearch = [this] {
        F_SetUserSearch search([this](int16_t i) { MoveBySearch(i); }, this);
        search.exec();
    };
    Build();
    Mod_MutiLanguage::SetLanguage_SetUserDatabase(this);
    ApplyFormFont(this);
    FillLists();
    DTPickerEngaged->setDate(QDate::currentDate());
    DTPickerPromoted->setDate(QDate::currentDate());
    DTPickerRetired->setDate(kLoadRetired);
    // Starts at the first user, or at 0 when the table is empty, which DisplayAll shows as blank
    // fields.
    current_ = members::Users().UserTableCount > 0 ? 1 : 0;
    mode_ = Mode::Browse;
    DisplayAll();
}

// Creates the widgets, lays them out and connects them. The small helpers each create one widget,
// store it in the member passed by reference where there is one, give it its object name and
// return it, so that a widget can be created in the middle of a layout table.
void F_SetUserDatabase::Build() {
    const auto edit = [this](QLineEdit*& box, const char* name, int limit) {
        box = new QLineEdit(this);
        box->setObjectName(QLatin1String(name));
        // A limit of 0 leaves the line edit at Qt's own maximum; the e-mail field uses that.
        if (limit > 0) box->setMaxLength(limit);
        return box;
    };
    const auto list = [this](QComboBox*& box, const char* name) {
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    const auto date = [this](QDateEdit*& picker, const char* name) {
        picker = new QDateEdit(this);
        picker->setObjectName(QLatin1String(name));
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // A date edit shows its special text in place of the date when it stands at its minimum.
        // Making kNoDate the minimum therefore shows an unreadable date as blank. The text is one
        // space because an empty one would switch the feature off.
        picker->setMinimumDate(kNoDate);
        picker->setSpecialValueText(QStringLiteral(" "));
        return picker;
    };
    const auto button = [this](QPushButton*& b, const char* name, const QString& text = {}) {
        b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // In a dialog, push buttons are auto-default and Enter in a field could press one; this
        // stops Enter from starting New, Delete or another action.
        b->setAutoDefault(false);
        return b;
    };
    // Labels begin as children of the window and move to the group box or tab page when the grid
    // takes them. That is why the search under SSTab1 further down finds the tab labels and not
    // those of the group boxes.
    const auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    // A group of rows: label name, then the row's widgets.
    using Row = std::pair<QString, std::vector<QWidget*>>;
    // Lays out a label in column 0 and the row's widgets from column 1 on. The grid must already
    // belong to its box or page, so that adding a widget also moves it there.
    const auto rows = [&label](QGridLayout* grid, std::initializer_list<Row> items) {
        int r = 0;
        for (const Row& row : items) {
            grid->addWidget(label(row.first), r, 0);
            int c = 1;
            for (QWidget* w : row.second) grid->addWidget(w, r, c++);
            ++r;
        }
    };
    const auto group = [this](const char* name) {
        auto* g = new QGroupBox(this);
        g->setObjectName(QLatin1String(name));
        return g;
    };

    QGroupBox* names = group("Frame2");
    rows(new QGridLayout(names),
         {{QStringLiteral("Label3"), {edit(TextFirstName, "TextFirstName", kName)}},
          {QStringLiteral("Label4_0"), {edit(TextSecondName, "TextSecondName", kName)}},
          {QStringLiteral("Label6"), {edit(TextLastName, "TextLastName", kName)}}});

    QGroupBox* info = group("Frame6");
    rows(new QGridLayout(info),
         {{QStringLiteral("SSPanel3_0"),
           {edit(MaskEdUserID, "MaskEdUserID", 8), button(cmdDupleUserID, "cmdDupleUserID")}},
          {QStringLiteral("SSPanel2_0"), {list(ComboUserClass, "ComboUserClass")}},
          {QStringLiteral("SSPanel2_22"), {edit(TextLoginID, "TextLoginID", kLoginID)}},
          {QStringLiteral("SSPanel2_23"),
           {edit(TextLoginPassword, "TextLoginPassword", kPassword)}}});
    TextLoginPassword->setEchoMode(QLineEdit::Password);

    QGroupBox* card = group("Frame4");
    rows(new QGridLayout(card),
         {{QStringLiteral("SSPanel2_3"),
           {edit(TextCardID, "TextCardID", kCardID), button(cmdDupleCardID, "cmdDupleCardID")}},
          {QStringLiteral("SSPanel2_8"), {list(ComboCardType, "ComboCardType")}},
          {QStringLiteral("SSPanel2_9"), {edit(TextFacility, "TextFacility", kFacilityCode)}},
          {QStringLiteral("SSPanel2_5"), {list(ComboCardATT, "ComboCardATT")}}});

    QGroupBox* access = group("Frame3");
    rows(new QGridLayout(access),
         {{QStringLiteral("SSPanel2_2"), {list(ComboTimeZone1, "ComboTimeZone1")}},
          {QStringLiteral("SSPanel2_6"), {list(ComboTimeZone2, "ComboTimeZone2")}},
          {QStringLiteral("SSPanel2_4"), {list(ComboUserMode, "ComboUserMode")}},
          {QStringLiteral("SSPanel2_10"),
           {list(ComboReaccessLimittime, "ComboReaccessLimittime")}}});

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto* official = new QWidget(SSTab1);
    auto* officialGrid = new QGridLayout(official);
    ImagePhoto = new QLabel(this);
    ImagePhoto->setObjectName(QStringLiteral("ImagePhoto"));
    ImagePhoto->setFixedSize(96, 120);
    ImagePhoto->setScaledContents(true);
    // Created ahead of its row because its palette is changed first; the row below then takes the
    // finished widget.
    edit(TextPhoto, "TextPhoto", 254);
    // Looks read-only; like every field it takes typing only in New and Edit.
    QPalette grey = TextPhoto->palette();
    grey.setColor(QPalette::Base, palette().color(QPalette::Window));
    TextPhoto->setPalette(grey);
    rows(officialGrid,
         {{QStringLiteral("Label1_0"),
           {edit(TextCompanyID, "TextCompanyID", kCompanyID),
            button(cmdDupleCompanyID, "cmdDupleCompanyID")}},
          {QStringLiteral("Label1_4"), {edit(TextDepartment, "TextDepartment", kText)}},
          {QStringLiteral("Label1_5"), {edit(TextPosition, "TextPosition", kText)}},
          {QStringLiteral("Label1_8"), {edit(TextTelOffice, "TextTelOffice", kText)}},
          {QStringLiteral("Label1_6"), {date(DTPickerEngaged, "DTPickerEngaged")}},
          {QStringLiteral("Label1_22"), {date(DTPickerPromoted, "DTPickerPromoted")}},
          {QStringLiteral("Label1_12"), {date(DTPickerRetired, "DTPickerRetired")}},
          {QStringLiteral("Label1_32"), {edit(TextLicense1, "TextLicense1", 25)}},
          {QStringLiteral("Label1_39"), {edit(TextLicense2, "TextLicense2", 25)}},
          {QStringLiteral("Label1_40"), {edit(TextLicense3, "TextLicense3", 25)}},
          {QStringLiteral("Label1_23"), {edit(TextEMail, "TextEMail", 0)}},
          {QStringLiteral("Label1_15"), {TextPhoto, button(cmdPhotoSearch, "cmdPhotoSearch")}}});
    // The rows use columns 0 to 2 at most (label, field, button), so the photo has column 3 to
    // itself and spans the first six rows.
    officialGrid->addWidget(ImagePhoto, 0, 3, 6, 1, Qt::AlignTop);
    SSTab1->addTab(official, QString());

    auto* personal = new QWidget(SSTab1);
    rows(new QGridLayout(personal),
         {{QStringLiteral("Label1_13"), {list(ComboSex, "ComboSex")}},
          {QStringLiteral("Label1_29"), {list(ComboMarried, "ComboMarried")}},
          {QStringLiteral("Label1_3"), {edit(TextResidentNo, "TextResidentNo", 25)}},
          {QStringLiteral("Label1_7"), {edit(TextTelHome, "TextTelHome", 25)}},
          {QStringLiteral("Label1_9"), {edit(TextTelMobile, "TextTelMobile", 25)}},
          {QStringLiteral("Label1_31"), {edit(TextCarNumber, "TextCarNumber", 25)}},
          {QStringLiteral("Label1_11"), {edit(TextPostalCode, "TextPostalCode", 25)}},
          {QStringLiteral("Label1_10"), {edit(TextAddress, "TextAddress", 254)}}});
    SSTab1->addTab(personal, QString());

    // The tabs' field labels form one group: a double-click on any of them sets the dates.
    for (QLabel* l : SSTab1->findChildren<QLabel*>())
        if (l->objectName().startsWith(QLatin1String("Label1_"))) l->installEventFilter(this);

    // The index of these two buttons is passed on to StartEnrolmentProgram, where it selects the
    // scanner program.
    button(cmdGetFP[0], "cmdGetFP_0");
    button(cmdGetFP[1], "cmdGetFP_1");

    button(cmdNew, "cmdNew");
    button(cmdEdit, "cmdEdit");
    button(cmdDelete, "cmdDelete");
    button(cmdOK, "cmdOK");
    button(cmdCancel, "cmdCancel");
    button(cmdPreEnd, "cmdPreEnd");
    button(cmdPre10, "cmdPre10", QStringLiteral("10"));
    button(cmdPre1, "cmdPre1");
    button(cmdNext1, "cmdNext1");
    button(cmdNext10, "cmdNext10", QStringLiteral("10"));
    button(cmdNextEnd, "cmdNextEnd");
    cmdPreEnd->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    cmdPre10->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    cmdPre1->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    cmdNext1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    cmdNext10->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    cmdNextEnd->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    lblStatus = label(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setMinimumWidth(90);
    button(cmdUserSearch, "cmdUserSearch");
    button(cmdExit, "cmdExit");

    auto* left = new QVBoxLayout;
    left->addWidget(names);
    left->addWidget(info);
    left->addWidget(card);
    left->addWidget(access);
    left->addWidget(cmdGetFP[0]);
    left->addWidget(cmdGetFP[1]);
    left->addStretch();
    auto* right = new QVBoxLayout;
    auto* corner = new QHBoxLayout;
    corner->addStretch();
    corner->addWidget(cmdUserSearch);
    corner->addWidget(cmdExit);
    right->addLayout(corner);
    right->addWidget(SSTab1, 1);
    auto* upper = new QHBoxLayout;
    upper->addLayout(left);
    upper->addLayout(right, 1);
    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{cmdNew, cmdEdit, cmdDelete, cmdOK, cmdCancel})
        bar->addWidget(w);
    bar->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{cmdPreEnd, cmdPre10, cmdPre1, lblStatus,
                                                      cmdNext1, cmdNext10, cmdNextEnd})
        bar->addWidget(w);
    auto* all = new QVBoxLayout(this);
    all->addLayout(upper);
    all->addLayout(bar);
    // Ties the window to the size its layout asks for, so it cannot be resized by hand.
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdDupleUserID, &QPushButton::clicked, this,
            [this] { cmdDuple_Click(Duplicate::UserID); });
    connect(cmdDupleCardID, &QPushButton::clicked, this,
            [this] { cmdDuple_Click(Duplicate::CardID); });
    connect(cmdDupleCompanyID, &QPushButton::clicked, this,
            [this] { cmdDuple_Click(Duplicate::CompanyID); });
    connect(cmdGetFP[0], &QPushButton::clicked, this, [this] { cmdGetFP_Click(0); });
    connect(cmdGetFP[1], &QPushButton::clicked, this, [this] { cmdGetFP_Click(1); });
    connect(cmdPhotoSearch, &QPushButton::clicked, this, [this] { cmdPhotoSearch_Click(); });
    // This signal also fires when Fill sets the text, not just on typing, so MaskEdUserID_Change
    // must cope with running in the middle of a fill.
    connect(MaskEdUserID, &QLineEdit::textChanged, this, [this] { MaskEdUserID_Change(); });
    connect(cmdPreEnd, &QPushButton::clicked, this, [this] { GoTo(1); });
    // The target may lie outside the table; GoTo brings it back into range.
    connect(cmdPre10, &QPushButton::clicked, this, [this] { GoTo(current_ - 10); });
    connect(cmdPre1, &QPushButton::clicked, this, [this] { GoTo(current_ - 1); });
    connect(cmdNext1, &QPushButton::clicked, this, [this] { GoTo(current_ + 1); });
    connect(cmdNext10, &QPushButton::clicked, this, [this] { GoTo(current_ + 10); });
    // The count is read at the click, so users added or deleted since the window opened are taken
    // into account.
    connect(cmdNextEnd, &QPushButton::clicked, this,
            [this] { GoTo(members::Users().UserTableCount); });
    connect(cmdUserSearch, &QPushButton::clicked, this, [this] {
        if (OpenUserSearch) OpenUserSearch();
    });
    // The call is virtual, so it reaches the override below, which holds the window open while a
    // password is being hashed.
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the choice lists once. For most of them the position of an item is the value stored in the
// user table, so moving or inserting an item would change what existing records mean; new items
// belong at the end.
void F_SetUserDatabase::FillLists() {
    ComboUserClass->addItems({Text(103), Text(104)});
    ComboUserMode->addItems({Text(108), Text(109)});
    // The position is also the card type number that Refusal passes to the card range check, so
    // this order has to agree with that code.
    ComboCardType->addItems(
        {QStringLiteral("Standard 26 Bit"), QStringLiteral("Binary(Mifare 34 Bit)"),
         QStringLiteral("Keico 37bit"), QStringLiteral("SSMT 37bit"),
         QStringLiteral("Standard 36bit"), QStringLiteral("Corporation-1000 35bit"),
         QStringLiteral("Quantum 37bit"), QStringLiteral("Mifire(MID) 32Bit"),
         QStringLiteral("FELiCA(CSN) 64bit Hex"), QStringLiteral("T-Money(16byte) 64Bit"),
         QStringLiteral("HID-Proximity(35,48Bit)")});
    ComboCardATT->addItems({Text(107), Text(110), Text(111)});
    const site::TimezoneTable& z = site::Timezones();
    const int zones = std::min<int>(z.TimezoneCount, site::kMaxTimezones);
    // Both zone lists get the two fixed items first and then the table in order. ZoneItem and
    // ZoneValue depend on exactly this layout.
    for (QComboBox* c : {ComboTimeZone1, ComboTimeZone2}) {
        c->addItem(Text(260));
        c->addItem(Text(37) + u' ' + Text(168));
        for (int k = 1; k <= zones; ++k)
            c->addItem(u'[' + z.TimeZoneNo[k] + u']' + z.TimeZoneName[k]);
    }
    ComboSex->addItems({Text(37), Text(134), Text(135)});
    ComboMarried->addItems({Text(37), Text(137), Text(138)});
    ComboReaccessLimittime->addItem(Text(37));
    // Item k stands for the number k, with item 0 for none set. The list stops at 127 because the
    // number shares one value with the user class, which counts in steps of 128.
    for (int k = 1; k <= 127; ++k)
        ComboReaccessLimittime->addItem(QString::number(k) + u' ' + Text(171));
}

// Switches the entry fields and the three duplicate-check buttons together. A new entry field has
// to be added to this list, or it would stay open for typing in Browse.
void F_SetUserDatabase::SetEditing(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{TextFirstName,     TextSecondName,  TextLastName,
                                         MaskEdUserID,      ComboUserClass,  TextLoginID,
                                         TextLoginPassword, TextCardID,      ComboCardType,
                                         TextFacility,      ComboCardATT,    ComboTimeZone1,
                                         ComboTimeZone2,    ComboUserMode,   ComboReaccessLimittime,
                                         TextCompanyID,     TextDepartment,  TextPosition,
                                         TextTelOffice,     DTPickerEngaged, DTPickerPromoted,
                                         DTPickerRetired,   TextLicense1,    TextLicense2,
                                         TextLicense3,      TextEMail,       TextPhoto,
                                         ImagePhoto,        ComboSex,        ComboMarried,
                                         TextResidentNo,    TextTelHome,     TextTelMobile,
                                         TextCarNumber,     TextPostalCode,  TextAddress,
                                         cmdDupleUserID,    cmdDupleCardID,  cmdDupleCompanyID})
        w->setEnabled(on);
}

// Brings the whole window into line with mode_ and current_. It reloads the fields, so calling it
// while the operator is typing throws the entries away; the failing paths of cmdOK_Click return
// without it wherever the entries should stay.
void F_SetUserDatabase::DisplayAll() {
    const int count = members::Users().UserTableCount;
    const bool editing = mode_ != Mode::Browse;
    if (count == 0) current_ = 0;
    SetEditing(editing);
    for (QPushButton* b :
         {cmdNew, cmdEdit, cmdDelete, cmdOK, cmdCancel, cmdGetFP[0], cmdGetFP[1], cmdUserSearch,
          cmdPreEnd, cmdPre10, cmdPre1, cmdNext1, cmdNext10, cmdNextEnd, cmdPhotoSearch})
        b->setEnabled(false);
    // Exit can be used in all modes, even with an empty table.
    cmdExit->setEnabled(true);
    if (editing) {
        for (QPushButton* b : {cmdPhotoSearch, cmdOK, cmdCancel, cmdGetFP[0], cmdGetFP[1]})
            b->setEnabled(true);
    } else {
        cmdNew->setEnabled(true);
        if (current_ != 0) {
            cmdEdit->setEnabled(true);
            cmdUserSearch->setEnabled(true);
            cmdDelete->setEnabled(true);
            // The step buttons open only where the full step stays inside the table. With 25 users
            // and number 12 shown, both steps of ten work (2 and 22); at number 16 the forward one
            // is off, since 26 is past the end.
            cmdPreEnd->setEnabled(current_ > 1);
            cmdPre10->setEnabled(current_ - 10 >= 1);
            cmdPre1->setEnabled(current_ != 1);
            cmdNext1->setEnabled(current_ != count);
            cmdNext10->setEnabled(current_ + 10 <= count);
            cmdNextEnd->setEnabled(current_ != count);
        }
    }

    const QString position =
        QString::number(current_) + QStringLiteral(" / ") + QString::number(count);
    // current_ keeps its number while a new user is entered, so Cancel returns to the user shown
    // before.
    if (mode_ == Mode::New) {
        shown_ = NewUserDefaults();
        Fill(shown_);
        // Must follow Fill, which empties the password field. The proposed login is noted last
        // because Fill can set off MaskEdUserID_Change, which writes proposed_login_ too.
        TextLoginPassword->setText(shown_[&UserTable::ID]);
        proposed_login_ = shown_[&UserTable::ID];
        lblStatus->setText(QStringLiteral("NEW USER"));
        TextFirstName->setFocus();
        return;
    }
    if (current_ == 0) {
        // Nobody to show: no fields of a user who is gone.
        shown_ = UserRecord{};
        Fill(shown_);
        lblStatus->setText(position);
        return;
    }
    // A number past the end of the table is not read; the fields and shown_ stay as they were.
    if (current_ > count) return;
    // Read afresh from the table each time, so an edit starts from the stored record and not from
    // an earlier display.
    shown_ = UserEditing::ReadRecord(current_);
    Fill(shown_);
    lblStatus->setText(position);
}

// Builds the record a new user starts from: first "None" in all members, then the fields that need
// another value. Nothing enters the table until OK is pressed.
UserRecord F_SetUserDatabase::NewUserDefaults() const {
    const UserTable& t = members::Users();
    const SetupConfig& setup = Setup();
    const QString none = QStringLiteral("None");
    const QString zero = QStringLiteral("0");
    UserRecord r;
    for (QString& v : r.member) v = none;
    r[&UserTable::FirstName] = QStringLiteral("Name");
    // The numbers in use are handed over as entries 1..count, stepping over the unused entry 0.
    // With no users the span is empty and the pointer is not moved, so it stays valid even if the
    // array is empty.
    const QString next = Mod_GeneralFun::fnc_NextUserID(std::span<const QString>(
        t.UserID.data() + (t.UserTableCount > 0 ? 1 : 0), static_cast<size_t>(t.UserTableCount)));
    const QString id = Mod_Database::FormatDigits(next, 8);
    r[&UserTable::UserID] = id;
    // The user number as login and password, so that a first master can log in.
    r[&UserTable::ID] = QString::number(id.toLongLong());
    r[&UserTable::Password].clear();
    // These fields are read back as numbers or list positions, where "None" would select no item;
    // 0 selects the first.
    for (auto field : {&UserTable::UserClass, &UserTable::UserMode, &UserTable::CardAttribute,
                       &UserTable::TimeZoneNo1, &UserTable::TimeZoneNo2, &UserTable::Sex,
                       &UserTable::Married, &UserTable::TempId, &UserTable::TempIdNumber})
        r[field] = zero;
    // Card type and facility code come from the program's setup, so that a new user matches the
    // cards the site works with.
    r[&UserTable::CardType] = QString::number(setup.CARDTYPE);
    r[&UserTable::FacilityCode] = QString::number(setup.CARDFACILITY);
    r[&UserTable::CardID].clear();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    r[&UserTable::EngagedDay] = today;
    r[&UserTable::LatestPromoted] = today;
    r[&UserTable::RetiredDay] = kNewRetired.toString(QStringLiteral("yyyy-MM-dd"));
    r[&UserTable::CardID2] = QStringLiteral("1");
    return r;
}

// Puts a record into the fields. Values the lists or pickers cannot show leave them without a
// choice, which FromWindow later takes as a sign to keep the stored text.
void F_SetUserDatabase::Fill(const UserRecord& r) {
    TextFirstName->setText(r[&UserTable::FirstName]);
    TextSecondName->setText(r[&UserTable::MiddleName]);
    TextLastName->setText(r[&UserTable::LastName]);
    MaskEdUserID->setText(r[&UserTable::UserID]);
    // One stored number holds two settings: 128 and above selects class item 1, and the remainder
    // modulo 128 is the re-access limit. A stored "133" shows class item 1 and limit item 5. Text
    // outside 0 to 255 leaves both boxes empty.
    const std::optional<int32_t> userClass = Whole(r[&UserTable::UserClass], 0, 255);
    ComboUserClass->setCurrentIndex(userClass ? (*userClass >= 128 ? 1 : 0) : -1);
    TextLoginID->setText(r[&UserTable::ID]);
    // The stored password is not shown. In Edit an empty field on OK means that the password stays
    // as it is.
    TextLoginPassword->clear();
    TextCardID->setText(r[&UserTable::CardID]);
    ComboCardType->setCurrentIndex(Item(r[&UserTable::CardType], ComboCardType));
    TextFacility->setText(r[&UserTable::FacilityCode]);
    ComboCardATT->setCurrentIndex(Item(r[&UserTable::CardAttribute], ComboCardATT));
    ComboTimeZone1->setCurrentIndex(ZoneItem(r[&UserTable::TimeZoneNo1]));
    ComboTimeZone2->setCurrentIndex(ZoneItem(r[&UserTable::TimeZoneNo2]));
    const QString mode = r[&UserTable::UserMode];
    // Only odd or even counts: "3" shows item 1, "2" and empty text show item 0. The sign is
    // removed first, because fmod keeps it and -1 would not compare equal to 1. As an item is
    // always chosen here, a stored "3" is saved as "1".
    const double modeNumber = NumberText::Val(mode.toStdString());
    ComboUserMode->setCurrentIndex(
        !mode.isEmpty() && std::fmod(std::fabs(std::round(modeNumber)), 2.0) == 1.0 ? 1 : 0);
    ComboReaccessLimittime->setCurrentIndex(userClass ? *userClass % 128 : -1);
    TextCompanyID->setText(r[&UserTable::CompanyID]);
    TextDepartment->setText(r[&UserTable::Department]);
    TextPosition->setText(r[&UserTable::Position]);
    TextTelOffice->setText(r[&UserTable::TelOffice]);
    const std::pair<QDateEdit*, const QString*> dates[] = {
        {DTPickerEngaged, &r[&UserTable::EngagedDay]},
        {DTPickerPromoted, &r[&UserTable::LatestPromoted]},
        {DTPickerRetired, &r[&UserTable::RetiredDay]}};
    for (const auto& [picker, text] : dates) {
        const QDate d = StoredDate(*text);
        // Without this the picker would go on showing the date of the user displayed before.
        picker->setDate(d.isValid() ? d : kNoDate);
    }
    TextLicense1->setText(r[&UserTable::License1]);
    TextLicense2->setText(r[&UserTable::License2]);
    TextLicense3->setText(r[&UserTable::License3]);
    TextEMail->setText(r[&UserTable::EMail]);
    ComboSex->setCurrentIndex(Item(r[&UserTable::Sex], ComboSex));
    ComboMarried->setCurrentIndex(Item(r[&UserTable::Married], ComboMarried));
    TextResidentNo->setText(r[&UserTable::ResidentRegNo]);
    TextTelHome->setText(r[&UserTable::TelHome]);
    TextTelMobile->setText(r[&UserTable::MobilePhone]);
    TextCarNumber->setText(r[&UserTable::CarName]);
    TextPostalCode->setText(r[&UserTable::ZipCode]);
    TextAddress->setText(r[&UserTable::Address]);
    TextPhoto->setText(r[&UserTable::Photo]);
    ShowPhoto(r[&UserTable::Photo]);
}

// Shows the picture at the path, judged by whether its bytes load as an image. With an empty path,
// an unreadable file or other content the label is cleared and hidden, so the previous user's
// photo does not remain beside the new name.
void F_SetUserDatabase::ShowPhoto(const QString& path) {
    QPixmap picture;
    const std::optional<QByteArray> bytes = path.isEmpty() ? std::nullopt : ReadRegularFile(path);
    if (bytes && picture.loadFromData(*bytes)) {
        ImagePhoto->setPixmap(picture);
        ImagePhoto->show();
    } else {
        ImagePhoto->clear();
        ImagePhoto->hide();
    }
}

// Builds the record to be saved. It starts as a copy of shown_, so members without a field of
// their own, such as the password, keep their values, and lists or pickers without a choice fall
// back on the stored text.
UserRecord F_SetUserDatabase::FromWindow() const {
    UserRecord r = shown_;
    r[&UserTable::FirstName] = TextFirstName->text();
    r[&UserTable::MiddleName] = TextSecondName->text();
    r[&UserTable::LastName] = TextLastName->text();
    // The display name is put together again from the three parts, so it cannot lag behind a
    // changed name.
    r.DisplayName = Mod_Database::ComposeDisplayName(TextFirstName->text(), TextSecondName->text(),
                                                     TextLastName->text());
    r[&UserTable::UserID] = Mod_Database::FormatDigits(MaskEdUserID->text().trimmed(), 8);
    // The two settings are joined into one number, for example limit 5 and class item 1 into 5 +
    // 128 = 133. If either box is empty the stored number stays whole, since half of it could not
    // be worked out.
    if (ComboUserClass->currentIndex() >= 0 && ComboReaccessLimittime->currentIndex() >= 0) {
        r[&UserTable::UserClass] = QString::number(ComboReaccessLimittime->currentIndex() +
                                                   128 * ComboUserClass->currentIndex());
    }
    r[&UserTable::UserMode] = Position(ComboUserMode, r[&UserTable::UserMode]);
    r[&UserTable::ID] = TextLoginID->text();
    r[&UserTable::CardType] = Position(ComboCardType, r[&UserTable::CardType]);
    r[&UserTable::FacilityCode] = Mod_Database::FormatDigits(TextFacility->text().trimmed(), 5);
    // Refusal calls CardNumber with the same two fields, so the card that was checked is the card
    // that is saved.
    r[&UserTable::CardID] = UserEditing::CardNumber(TextCardID->text(), MaskEdUserID->text());
    r[&UserTable::CardAttribute] = Position(ComboCardATT, r[&UserTable::CardAttribute]);
    r[&UserTable::TimeZoneNo1] = ZoneValue(ComboTimeZone1, r[&UserTable::TimeZoneNo1]);
    r[&UserTable::TimeZoneNo2] = ZoneValue(ComboTimeZone2, r[&UserTable::TimeZoneNo2]);
    r[&UserTable::CompanyID] = TextCompanyID->text();
    r[&UserTable::Department] = TextDepartment->text();
    r[&UserTable::Position] = TextPosition->text();
    r[&UserTable::TelOffice] = TextTelOffice->text();
    r[&UserTable::EngagedDay] = DateValue(DTPickerEngaged, r[&UserTable::EngagedDay]);
    r[&UserTable::LatestPromoted] = DateValue(DTPickerPromoted, r[&UserTable::LatestPromoted]);
    r[&UserTable::RetiredDay] = DateValue(DTPickerRetired, r[&UserTable::RetiredDay]);
    r[&UserTable::EMail] = TextEMail->text();
    r[&UserTable::License1] = TextLicense1->text();
    r[&UserTable::License2] = TextLicense2->text();
    r[&UserTable::License3] = TextLicense3->text();
    r[&UserTable::Sex] = Position(ComboSex, r[&UserTable::Sex]);
    r[&UserTable::Married] = Position(ComboMarried, r[&UserTable::Married]);
    r[&UserTable::ResidentRegNo] = TextResidentNo->text();
    r[&UserTable::TelHome] = TextTelHome->text();
    r[&UserTable::MobilePhone] = TextTelMobile->text();
    r[&UserTable::CarName] = TextCarNumber->text();
    r[&UserTable::Photo] = TextPhoto->text();
    r[&UserTable::ZipCode] = TextPostalCode->text();
    r[&UserTable::Address] = TextAddress->text();
    r[&UserTable::TempId] = QStringLiteral("0");
    r[&UserTable::TempIdNumber] = QStringLiteral("0");
    r[&UserTable::CardID2] = QStringLiteral("1");
    return r;
}

// Carries a newly typed user number over to the proposed login and password. If "42" was proposed
// and the number becomes 50, each field still reading "42" changes to "50"; a login already
// changed by hand stays, while an untouched password still follows. A number that is not valid yet
// leaves proposed_login_ alone, so the link holds until the number is complete.
void F_SetUserDatabase::MaskEdUserID_Change() {
    // A new user's proposed login is the user number: it follows the number typed, until the
    // operator types a login or password of his own.
    if (mode_ != Mode::New || !UserEditing::ValidUserID(MaskEdUserID->text())) return;
    const QString login = QString::number(MaskEdUserID->text().trimmed().toLongLong());
    if (TextLoginID->text() == proposed_login_) TextLoginID->setText(login);
    if (TextLoginPassword->text() == proposed_login_) TextLoginPassword->setText(login);
    proposed_login_ = login;
}

// Shows another user, with the target held to 1..count: ten back from number 3 asks for -7 and
// shows 1. It does nothing in New and Edit, where the reload in DisplayAll would wipe the entries.
void F_SetUserDatabase::GoTo(int index) {
    const int count = members::Users().UserTableCount;
    if (mode_ != Mode::Browse || count == 0) return;
    current_ = static_cast<int16_t>(std::clamp(index, 1, count));
    DisplayAll();
}

// Takes the number as the search window gives it, without limiting it. DisplayAll opens the search
// button in Browse only, so no entries are lost by the reload.
void F_SetUserDatabase::MoveBySearch(int16_t index) {
    current_ = index;
    DisplayAll();
}

// A full table is reported before anything is typed. SaveRefused asks again on OK, because the
// table may fill up in between.
void F_SetUserDatabase::cmdNew_Click() {
    if (members::Users().UserTableCount >= members::kMaxUsers) {
        ShowMessage(Mod_Database::TableFullText(), QStringLiteral("ERROR"));
        return;
    }
    mode_ = Mode::New;
    DisplayAll();
}

void F_SetUserDatabase::cmdEdit_Click() {
    if (current_ == 0) return;
    mode_ = Mode::Edit;
    DisplayAll();
}

// Nothing has to be undone: entries live only in the fields until they are saved, and DisplayAll
// loads the stored user over them.
void F_SetUserDatabase::cmdCancel_Click() {
    mode_ = Mode::Browse;
    DisplayAll();
}

// For the card this is also true when the number does not fit the card type, not just when another
// user has it.
bool F_SetUserDatabase::DuplicatedErrorCheck(Duplicate kind) const {
    return !Refusal(kind).isEmpty();
}

// Returns the text to show when a value may not be used, or an empty string when it may. The check
// buttons and the save both go through here, so they judge alike.
QString F_SetUserDatabase::Refusal(Duplicate kind) const {
    // In Edit the user's own row is left out, or each unchanged number would clash with itself.
    // Row numbers start at 1, so 0 leaves out none.
    const int skip = mode_ == Mode::Edit ? current_ : 0;
    // The text number is worked out from the enumerator's value, so renumbering Duplicate would
    // bring up the wrong messages here and in cmdDuple_Click.
    const QString duplicate = Text(285 + static_cast<int>(kind));
    switch (kind) {
        case Duplicate::UserID:
            return UserEditing::IsDuplicate(kind, MaskEdUserID->text(), skip) ? duplicate
                                                                              : QString();
        case Duplicate::CardID: {
            const QString card = UserEditing::CardNumber(TextCardID->text(), MaskEdUserID->text());
            // A card the type cannot carry would reach the controllers as another card. With no
            // type chosen (a stored type the list lacks) the send reports the card instead.
            const QString facility = Mod_Database::FormatDigits(TextFacility->text().trimmed(), 5);
            const int type = ComboCardType->currentIndex();
            // The range check comes before the duplicate check and is passed over for an empty
            // card.
            if (!card.isEmpty() && type >= 0) {
                const auto refusal = Mod_CardFunction::CardRangeRefusal(
                    static_cast<int16_t>(type), card.toStdString(), facility.toStdString());
                if (refusal) {
                    // The message names the field at fault and quotes what the operator typed
                    // there. With the card field blank it quotes the user ID.
                    const bool on_card = refusal->field == Mod_CardFunction::CardField::CardID;
                    const QString typed = on_card ? (TextCardID->text().trimmed().isEmpty()
                                                         ? MaskEdUserID->text().trimmed()
                                                         : TextCardID->text().trimmed())
                                                  : TextFacility->text().trimmed();
                    return QString::fromStdString(Mod_CardFunction::RefusalText(
                        *refusal, Text(on_card ? 114 : 117).toStdString(), typed.toStdString(),
                        ComboCardType->currentText().toStdString()));
                }
            }
            return UserEditing::IsDuplicate(kind, card, skip) ? duplicate : QString();
        }
        case Duplicate::CompanyID:
            return UserEditing::IsDuplicate(kind, TextCompanyID->text(), skip) ? duplicate
                                                                               : QString();
    }
    // Reached only by a value that is none of the three kinds; it counts as refused.
    return duplicate;
}

void F_SetUserDatabase::cmdDuple_Click(Duplicate kind) {
    const QString refusal = Refusal(kind);
    if (!refusal.isEmpty())
        ShowMessage(refusal, Text(272));
    else
        ShowMessage(Text(288 + static_cast<int>(kind)), Text(273));
}

// Checks the entries in a fixed order and shows one box, for the first objection only. cmdOK_Click
// runs it before hashing and once more afterwards, so it must leave the window and the table
// unchanged.
bool F_SetUserDatabase::SaveRefused() const {
    for (Duplicate kind : {Duplicate::UserID, Duplicate::CardID, Duplicate::CompanyID}) {
        const QString refusal = Refusal(kind);
        if (!refusal.isEmpty()) {
            ShowMessage(refusal, Text(272));
            return true;
        }
    }
    // One real name among the three parts is enough.
    if (!NamePresent(TextFirstName->text()) && !NamePresent(TextSecondName->text()) &&
        !NamePresent(TextLastName->text())) {
        ShowMessage(QStringLiteral("Name is Blank"), QStringLiteral("ERROR"));
        return true;
    }
    // Concerns new users only, since an edit takes up no further row.
    if (mode_ == Mode::New && members::Users().UserTableCount >= members::kMaxUsers) {
        ShowMessage(Mod_Database::TableFullText(), QStringLiteral("ERROR"));
        return true;
    }
    return false;
}

// Saves the entries. The cheap checks come first, so that no time goes into hashing a password for
// a record that would be refused anyway. When a check, the hash or the save fails, the window
// stays in its mode with the entries in place, unless the edited user has gone.
void F_SetUserDatabase::cmdOK_Click() {
    if (mode_ == Mode::Browse || hashing_) return;
    if (SaveRefused()) return;
    // The record is taken before the hash begins, so it holds what stood in the window when OK was
    // pressed.
    UserRecord record = FromWindow();
    const QString typed = TextLoginPassword->text();
    if (!typed.isEmpty()) {
        // The user ID is remembered, not just the row number, because rows can shift while the
        // hash runs.
        const QString edited = mode_ == Mode::Edit ? members::Users().UserID[current_] : QString();
        QString hashed;
        // A hash takes most of a second: the window answers meanwhile, its controls held.
        hashing_ = true;
        setEnabled(false);
        // The job writes to a local variable through a reference, so the code relies on this call
        // returning only when the job has ended. The password is copied into the job.
        RunOffWindowThread([&hashed, typed] { hashed = UserPassword::Hash(typed); });
        setEnabled(true);
        hashing_ = false;
        // An empty hash stands for failure; it must not reach the record as if it were a password.
        if (hashed.isEmpty()) {
            ShowMessage(QStringLiteral("[ERROR] The password could not be stored"),
                        QStringLiteral("ERROR"));
            return;
        }
        // The table may have changed meanwhile: the user is found again and checked again.
        if (mode_ == Mode::Edit && members::Users().UserID[current_] != edited) {
            // The row now holds another user, so the edited one is looked up by ID, and 0 means
            // not found. If the user moved from row 7 to row 6, the save goes to row 6.
            current_ = static_cast<int16_t>(members::FindUser(edited));
            if (current_ == 0) {
                ShowMessage(QStringLiteral("[ERROR] User ") + edited +
                                QStringLiteral(" was deleted meanwhile"),
                            QStringLiteral("ERROR"));
                mode_ = Mode::Browse;
                // Falls back to the first user, or to 0 when the table is empty.
                current_ = static_cast<int16_t>(std::min<int>(1, members::Users().UserTableCount));
                DisplayAll();
                return;
            }
        }
        // Another record may have taken the number or card during the hash, or the table may have
        // filled up. This has to follow the new lookup, because Refusal leaves out row current_.
        if (SaveRefused()) return;
        record[&UserTable::Password] = hashed;
    } else if (mode_ == Mode::New) {
        // A new user without a password gets this explicit marker. In Edit the record still has
        // the stored password, copied from shown_.
        record[&UserTable::Password] = UserPassword::kNoPassword;
    }
    // Row 0 asks for a new user, any other number overwrites that row. The result is the row
    // saved, which is then shown, or 0 on failure.
    const int n = UserEditing::SaveUser(mode_ == Mode::New ? 0 : current_, record, links_);
    if (n == 0) return;  // said so; the mode and what was typed stay for another try
    mode_ = Mode::Browse;
    current_ = static_cast<int16_t>(n);
    DisplayAll();
}

// Closing is ignored during a hash, because cmdOK_Click is still waiting in this window and goes
// on to use its members. Qt sends Escape and the close event through here too.
void F_SetUserDatabase::reject() {
    if (!hashing_) QDialog::reject();
}

// Works in Browse only, and asks before deleting. The question is made from the button's own
// caption, so it follows the language chosen.
void F_SetUserDatabase::cmdDelete_Click() {
    if (mode_ != Mode::Browse || current_ == 0) return;
    const MsgAnswer answer = ShowMessage(cmdDelete->text() + QStringLiteral(" ?"), Text(273),
                                         MsgButtons::YesNo, MsgIcon::Question);
    if (answer == MsgAnswer::Yes) {
        UserEditing::DeleteUser(current_, links_);
    }
    // The count is read again after the deletion. If number 25 of 25 was deleted, current_ steps
    // back to 24; if the only user was deleted it becomes 0 and the fields go blank.
    const int count = members::Users().UserTableCount;
    if (current_ > count) current_ = static_cast<int16_t>(count);
    DisplayAll();
}

// Ends running scanner programs first, even if the user ID is then refused, so a new enrolment
// does not start beside an old one.
void F_SetUserDatabase::cmdGetFP_Click(int index) {
    Mod_ScannerProcess::fnc_KillScannerProcesses();
    if (DuplicatedErrorCheck(Duplicate::UserID)) {
        ShowMessage(Text(286), Text(272));
        return;
    }
    // The result is not needed here: a failed start has already been reported by the function
    // itself.
    EnrolmentStart::StartEnrolmentProgram(index, MaskEdUserID->text());
}

void F_SetUserDatabase::cmdPhotoSearch_Click() {
    if (!PhotoDialog) return;
    const QString folder =
        ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("UserPictures"));
    // An empty result means that the operator cancelled, and the photo stays as it is.
    const QString file = PhotoDialog(
        this, folder, QStringLiteral("Picture File (*.jpg *.gif *.bmp);;All Files(*.*)"));
    if (file.isEmpty()) return;
    QPixmap picture;
    const std::optional<QByteArray> bytes = ReadRegularFile(file);
    // The file is read and decoded before any field changes, so a file that is no picture leaves
    // both the old photo and its path in place.
    if (!bytes || !picture.loadFromData(*bytes)) {
        ShowMessage(QStringLiteral("[ERROR] File open error"), QStringLiteral("ERROR"));
        return;
    }
    ImagePhoto->setPixmap(picture);
    TextPhoto->setText(file);
    // ShowPhoto hides the label when a user has no picture, so it must be made visible again.
    ImagePhoto->show();
}

// Sets the pickers only; the dates reach the user table when OK is pressed.
void F_SetUserDatabase::Label1_DblClick() {
    DTPickerEngaged->setDate(QDate::currentDate());
    DTPickerPromoted->setDate(QDate::currentDate());
    DTPickerRetired->setDate(kLoadRetired);
}

// The filter is installed on the Label1_ labels of the tabs alone, so testing for a label is
// enough here. The double-click is used up by returning true, and other events go on to QDialog.
bool F_SetUserDatabase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched)) {
        Label1_DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
