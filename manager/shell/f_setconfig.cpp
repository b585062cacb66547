/*
 * Builds the setup dialog on four tabs, fills it from the setup file and writes it back on OK. The
 * constructor creates the controls first, then loads them, because loading writes through the
 * pointers the tab builders set. While the window is open, the shared settings from Setup() hold
 * the loaded values and the controls hold the edits; one method gathers those edits into a copy.
 * OK checks that copy, saves it and only then makes it the shared settings, while Cancel drops it.
 * The font is the exception, as picking one changes the shared settings at once.
 */
#include "shell/f_setconfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "config/twips.h"
#include "data/mod_cardfunction.h"
#include "shell/f_mainscreen.h"
#include "shell/session.h"

namespace {

// Bounds of the popup time in seconds. They also tie list positions to values: position 0 stands
// for 5 seconds and position 3595 for 3600, so loading and saving must use the same lower bound.
constexpr int kPopupMin = 5;
constexpr int kPopupMax = 3600;

// The position in this list is the number stored as CARDTYPE, so "Keico 37Bit" is stored as 2.
// Reordering or inserting entries would change the meaning of setup files already written; new
// types belong at the end.
const char* const kCardTypes[] = {"Standard 26Bit",
                                  "Binary(Mifare 34Bit)",
                                  "Keico 37Bit",
                                  "SSMT 37Bit",
                                  "Standard 36Bit",
                                  "Corporation-1000 35Bit",
                                  "Quantum 37Bit",
                                  "Mifire(MID) 32Bit",
                                  "FELiCA(CSN) 64Bit Hex",
                                  "T-Money(16byte) 64Bit",
                                  "HID-Proximity(35,48Bit)"};

// The position is the stored LANGUAGE number, as with the card types, and it also picks the path
// from the list below.
const char* const kLanguages[] = {"English", "Korean", "User Define"};
// Parallel to kLanguages and used only for display. The file that OK loads comes from
// LanguageFileFor, so a change here alone does not change what is loaded.
const char* const kLanguagePaths[] = {"./MultiLanguage/Language_Eng.txt",
                                      "./MultiLanguage/Language_Kor.txt",
                                      "./MultiLanguage/Language_User.txt"};

// Boxes 0 and 2 to 7; box 1 has no place on the form.
const char* const kFilePlaces[] = {
    "./Database/Database.MDB", nullptr,        "./ExcelUserSheet",
    "./FingerTemplete",        "./History",    "./SystemSetup/Setup.INI",
    "./UserPictures",          "./CompanyLogo"};
// Maps a box number to the number in its label's object name: box 2 is captioned by Label8_5.
// Entry 1 is never read, because the box without a place is skipped.
const int kFilePlaceLabels[] = {1, 0, 5, 6, 7, 8, 9, 10};

// Creates a named child at a fixed place. The parent owns the widget and deletes it, so callers
// keep plain pointers and must not delete them. The place is relative to the parent, not to the
// window.
template <typename W>
W* Make(QWidget* parent, const QString& name, const QRect& place) {
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(place);
    return w;
}

// Joins a base name and a number with an underscore, so "CheckSave" and 3 give "CheckSave_3".
QString Indexed(const char* name, int i) {
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// A captioned strip over a group of controls.
QLabel* Panel(QWidget* parent, const QString& name, const QString& text, const QRect& place) {
    auto* label = Make<QLabel>(parent, name, place);
    label->setText(text);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QCheckBox* Check(QWidget* parent, const QString& name, const QString& text, const QRect& place) {
    auto* box = Make<QCheckBox>(parent, name, place);
    box->setText(text);
    return box;
}

// A box that shows text the user can select and scroll through but not edit; code can still set
// it.
QLineEdit* ReadOnly(QWidget* parent, const QString& name, const QRect& place) {
    auto* edit = Make<QLineEdit>(parent, name, place);
    edit->setReadOnly(true);
    return edit;
}

// Settings hold switches as numbers: a ticked box becomes 1 and an unticked one 0.
int16_t Flag(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

// Only 1 ticks the box. Any other stored number shows as unticked, and Flag then turns it into 0
// when OK gathers the settings.
void SetFlag(QCheckBox* box, int16_t value) {
    box->setChecked(value == 1);
}

// Colours are stored as red + 256 x green + 65536 x blue.
QColor FromStored(int32_t value) {
    // Takes the lowest byte as red, the next as green and the third as blue: 33023 is 0x80FF,
    // which gives red 255, green 128, blue 0. Bits above the third byte are ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The inverse of FromStored: red 255, green 128, blue 0 gives 255 + 256 x 128 = 33023. The largest
// result is 16777215, which fits the stored type; transparency is not kept.
int32_t ToStored(const QColor& colour) {
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

// Pads minutes and seconds to two digits: 5 gives "00:05 [M:S]", 125 gives "02:05 [M:S]" and the
// upper bound 3600 gives "60:00 [M:S]", as there is no hours part.
QString PopupTimeText(int seconds) {
    return QStringLiteral("%1:%2 [M:S]")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Does nothing when there is no main window to relabel, so callers need not check.
void RelabelMainScreen() {
    if (F_MainScreen* main = shell::MainScreen()) Mod_MutiLanguage::SetLanguage_MainScreen(main);
}

}  // namespace

// The order of the steps matters: the tab builders create the controls, the connections need those
// controls, and loading comes after both. A control that loading fills must therefore be created
// in one of the four builders.
F_SetConfig::F_SetConfig(QWidget* parent) : DeviceWindow(parent) {
    setObjectName("F_SetConfig");
    // Asks for a title bar without a close button, so the window is meant to be left through OK or
    // Cancel.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setFixedSize(TwipsRect(0, 0, 9855, 10050).size());
    QFont font("Arial");
    font.setPointSizeF(9.75);
    setFont(font);

    // The dialogs are reached through callable members, so the click handlers do not depend on a
    // particular dialog. A cancelled colour dialog returns an invalid colour; it is turned into
    // "no value" here, which the handler takes as leaving everything unchanged.
    chooseColour = [](QWidget* owner, const QColor& initial) -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(initial, owner);
        if (!colour.isValid()) return std::nullopt;
        return colour;
    };
    chooseFont = [](QWidget* owner, const QFont& initial,
                    const QString& title) -> std::optional<QFont> {
        // The font dialog returns a usable font even when cancelled, so only this flag tells a
        // choice from a cancel.
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, owner, title);
        if (!ok) return std::nullopt;
        return chosen;
    };

    SSTab1 = Make<QTabWidget>(this, "SSTab1", TwipsRect(60, 60, 9735, 9300));
    const char* const tabs[] = {"Basic Setup", "Function Key", "Special Function", "Customizing"};
    std::array<QWidget*, 4> pages{};
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(SSTab1);
        SSTab1->addTab(pages[i], tabs[i]);
    }
    // Each builder fills the member pointers of its own page. The cmdFont and cmdColor buttons
    // connected below come from the first one.
    BuildBasicTab(pages[0]);
    BuildFunctionKeyTab(pages[1]);
    BuildSpecialTab(pages[2]);
    BuildCustomTab(pages[3]);

    cmdOK = Make<QPushButton>(this, "cmdOK", TwipsRect(6240, 9480, 1695, 450));
    cmdOK->setText("OK");
    cmdOK->setDefault(true);
    ButtonCancel = Make<QPushButton>(this, "ButtonCancel", TwipsRect(8040, 9480, 1695, 450));
    ButtonCancel->setText("Cancel");

    connect(cmdOK, &QPushButton::clicked, this, &F_SetConfig::cmdOK_Click);
    connect(ButtonCancel, &QPushButton::clicked, this, &F_SetConfig::ButtonCancel_Click);
    connect(cmdFont, &QPushButton::clicked, this, &F_SetConfig::cmdFont_Click);
    // Event levels count from 1, and element 0 of these arrays stays unused. The lambda captures n
    // by value, because the loop variable is gone by the time a button is clicked.
    for (int n = 1; n <= kEventLevels; ++n) {
        connect(cmdColor[n], &QPushButton::clicked, this, [this, n] { cmdColor_Click(n); });
    }

    Form_Load();
    // Connected after loading, so that filling the list shows its file once, from Form_Load.
    connect(ComboLanguage, &QComboBox::currentIndexChanged, this,
            &F_SetConfig::ComboLanguage_Click);
}

void F_SetConfig::BuildBasicTab(QWidget* tab) {
    auto* card = Make<QGroupBox>(tab, "Frame4", TwipsRect(120, 120, 4620, 1320));
    card->setTitle("Card Setup");
    Make<QLabel>(card, "Label8_0", TwipsRect(180, 390, 1440, 300))->setText("Card Type");
    ComboCardType = Make<QComboBox>(card, "ComboCardType", TwipsRect(1680, 345, 2820, 345));
    Make<QLabel>(card, "Label8_2", TwipsRect(180, 840, 1440, 300))->setText("Facility Code");
    MaskEdFacility = Make<QLineEdit>(card, "MaskEdFacility", TwipsRect(1680, 795, 1200, 345));
    MaskEdFacility->setMaxLength(5);
    // Allows up to five digits and also an empty box, so a missing number is not stopped here;
    // Stored() replaces it with 1.
    MaskEdFacility->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(\d{0,5})")), this));

    // The language beside its heading, so that the file's path has the whole row below.
    Make<QLabel>(tab, "Label8_11", TwipsRect(4860, 180, 2340, 300))
        ->setText("Muti-Language Selection");
    ComboLanguage = Make<QComboBox>(tab, "ComboLanguage", TwipsRect(7260, 135, 2220, 345));
    txtLanguageFile = ReadOnly(tab, "txtLanguageFile", TwipsRect(4860, 510, 4620, 345));
    txtFont = ReadOnly(tab, "txtFont", TwipsRect(4860, 990, 3060, 345));
    cmdFont = Make<QPushButton>(tab, "cmdFont", TwipsRect(8040, 960, 1440, 405));
    cmdFont->setText("Font");

    auto* files = Make<QGroupBox>(tab, "Frame3", TwipsRect(120, 1500, 9360, 2700));
    files->setTitle("Files Location");
    const char* const labels[] = {"User Database File",      nullptr,
                                  "User Excel Sheet Folder", "User Templete (Finger) Folder",
                                  "History Save Folder",     "System Initial Setup File",
                                  "User Picture Folder",     "CompanyLogo Files"};
    // Counts only the boxes that are shown, so the skipped box leaves no gap: box 0 sits at 330,
    // box 2 at 660 and box 7 at 2310.
    int row = 0;
    for (int i = 0; i < 8; ++i) {
        if (!kFilePlaces[i]) continue;
        const int top = 330 + row++ * 330;
        Make<QLabel>(files, Indexed("Label8", kFilePlaceLabels[i]), TwipsRect(180, top, 3240, 300))
            ->setText(labels[i]);
        txtDBPos[i] = ReadOnly(files, Indexed("txtDBPos", i), TwipsRect(3480, top, 5700, 300));
        txtDBPos[i]->setText(kFilePlaces[i]);
    }

    auto* events = Make<QGroupBox>(tab, "Frame1", TwipsRect(120, 4320, 9360, 4380));
    events->setTitle("Event Option and Color");
    Panel(events, "SSPanel1_1", "Event Type", TwipsRect(180, 300, 3060, 345));
    Panel(events, "SSPanel1_2", "History Save", TwipsRect(3300, 300, 1560, 345));
    Panel(events, "SSPanel1_4", "List Display", TwipsRect(4920, 300, 1560, 345));
    Panel(events, "SSPanel1_6", "Display Color", TwipsRect(6540, 300, 2640, 345));
    const char* const levels[] = {"Access - Granted",        "Access - Denied",
                                  "System - Enroll User",    "System - Delete User",
                                  "System - Setting Change", "System - Operating",
                                  "System - Alarm",          "System - QDX Message"};
    // One row per event level, 450 twips apart, from 720 for level 1. The caption list and the
    // label names count from 0, while the boxes, frames and buttons count from 1. The list has
    // eight captions, so a higher level count needs more of them.
    for (int n = 1; n <= kEventLevels; ++n) {
        const int top = 720 + (n - 1) * 450;
        Make<QLabel>(events, Indexed("EventColor", n - 1), TwipsRect(180, top, 3060, 345))
            ->setText(levels[n - 1]);
        CheckSave[n] =
            Check(events, Indexed("CheckSave", n), "Save", TwipsRect(3420, top, 1440, 345));
        CheckDisplay[n] =
            Check(events, Indexed("CheckDisplay", n), "Display", TwipsRect(5040, top, 1440, 345));
        PictureColor[n] =
            Make<QFrame>(events, Indexed("PictureColor", n), TwipsRect(6540, top, 1200, 345));
        PictureColor[n]->setFrameShape(QFrame::Box);
        // Without this the frame would not fill itself with its palette's window colour, and
        // PaintColour would have no visible effect.
        PictureColor[n]->setAutoFillBackground(true);
        cmdColor[n] =
            Make<QPushButton>(events, Indexed("cmdColor", n), TwipsRect(7800, top, 1380, 345));
        cmdColor[n]->setText("Color");
    }
}

// Lays out four groups in two columns and two rows, with ten name boxes each: group 3 starts at
// left 120, top 4500. Loading and saving walk the same boxes by one running number.
void F_SetConfig::BuildFunctionKeyTab(QWidget* tab) {
    for (int k = 1; k <= 4; ++k) {
        const int left = 120 + ((k - 1) % 2) * 4680;
        const int top = 120 + ((k - 1) / 2) * 4380;
        auto* frame =
            Make<QGroupBox>(tab, Indexed("FrameFunction", k), TwipsRect(left, top, 4560, 4260));
        frame->setTitle(QStringLiteral("[F%1 KEY]").arg(k));
        for (int j = 0; j < 10; ++j) {
            // Turns group and digit into a running number from 1 to 40: group 2 with digit 3 gives
            // 14, captioned "F2 - 3 :". Names are stored under this number, so changing the
            // formula would move saved names to other keys.
            const int n = 10 * (k - 1) + j + 1;
            const int row = 360 + j * 375;
            Make<QLabel>(frame, Indexed("LabelFunction", n), TwipsRect(180, row, 1080, 330))
                ->setText(QStringLiteral("F%1 - %2 :").arg(k).arg(j));
            txtFunction[n] =
                Make<QLineEdit>(frame, Indexed("txtFunction", n), TwipsRect(1320, row, 3060, 330));
        }
    }
}

void F_SetConfig::BuildSpecialTab(QWidget* tab) {
    Panel(tab, "SSPanel1_8", "Granted Popup Screen", TwipsRect(120, 120, 4560, 345));
    CheckPopup = Check(tab, "CheckPopup", "Enable", TwipsRect(240, 540, 1440, 345));
    ComboPopupTime = Make<QComboBox>(tab, "ComboPopupTime", TwipsRect(1740, 510, 2160, 345));

    Panel(tab, "SSPanel1_12", "Auto Delete of Retired User", TwipsRect(4800, 120, 4680, 345));
    CheckRetiredDelController = Check(tab, "CheckRetiredDelController", " Delete in Controller",
                                      TwipsRect(4920, 540, 4440, 345));
    CheckRetiredDelDatabase = Check(tab, "CheckRetiredDelDatabase", " Delete in DataBase",
                                    TwipsRect(4920, 900, 4440, 345));

    Panel(tab, "SSPanel1_18", "Granted Access History Saved in HGrantedAccess.txt",
          TwipsRect(120, 1380, 9360, 345));
    CheckGrantedHistorySave =
        Check(tab, "CheckGrantedHistorySave", "Enable", TwipsRect(240, 1800, 1440, 345));

    Panel(tab, "PanelClientEnable", "Client Enable", TwipsRect(120, 2340, 4560, 345));
    ClientEnable = Check(tab, "ClientEnable", "Enable", TwipsRect(240, 2760, 1440, 345));

    Panel(tab, "PanelDatabaseType", "DataBase Type ", TwipsRect(120, 3300, 9360, 345));
    OptionDBMDB = Make<QRadioButton>(tab, "OptionDBMDB", TwipsRect(240, 3720, 4560, 345));
    OptionDBMDB->setText("Microsoft Access (MDB) : Default");
    OptionDBMSSQL = Make<QRadioButton>(tab, "OptionDBMSSQL", TwipsRect(4920, 3720, 2400, 345));
    OptionDBMSSQL->setText("MS SQL ");
    // The group makes the two options exclusive. Both start unchecked, which lets loading leave
    // them so for another database type; once the user picks one, clicking cannot bring back the
    // state with neither chosen.
    auto* types = new QButtonGroup(this);
    types->addButton(OptionDBMDB);
    types->addButton(OptionDBMSSQL);

    const char* const captions[] = {"Data Source = ", "Initial Catalog=", "User ID=", "Password="};
    const char* const names[] = {"txtDataSource", "txtInitialCatalog", "txtUserID", "txtPassword"};
    // Addresses of the member pointers, in the same order as the captions and names, so that the
    // loop can set each member as it creates its box.
    QLineEdit** boxes[] = {&txtDataSource, &txtInitialCatalog, &txtUserID, &txtPassword};
    for (int i = 0; i < 4; ++i) {
        const int top = 4140 + i * 420;
        Make<QLabel>(tab, Indexed("LabelConnection", i), TwipsRect(240, top, 2040, 345))
            ->setText(captions[i]);
        *boxes[i] = Make<QLineEdit>(tab, names[i], TwipsRect(2340, top, 4500, 345));
    }
    txtPassword->setEchoMode(QLineEdit::Password);

    Panel(tab, "PanelMapContactSensor", "Map Door Display with Contact Sensor (Supported)",
          TwipsRect(120, 5940, 9360, 345));
    CheckMapContactSensor =
        Check(tab, "CheckMapContactSensor", "Enable", TwipsRect(240, 6360, 1440, 345));

    // Options that only the file changes; their boxes exist so that OK writes them back.
    auto* hidden = Make<QWidget>(tab, "PanelHidden", TwipsRect(120, 6900, 9360, 1980));
    hidden->hide();
    Panel(hidden, "SSPanel1_10", "Auto Detect of Enroll User", TwipsRect(0, 0, 9360, 345));
    CheckAutoSaveEnUser =
        Check(hidden, "CheckAutoSaveEnUser", " Auto save enroll user data on Database",
              TwipsRect(0, 360, 9360, 300));
    CheckAutoTranseferEnUser =
        Check(hidden, "CheckAutoTranseferEnUser", " Auto transfer enroll user data to controller",
              TwipsRect(0, 690, 9360, 300));
    CheckAutoTransferFromDB =
        Check(hidden, "CheckAutoTransferFromDB",
              " Auto transfer user data to controller when edit or add from Database",
              TwipsRect(0, 1020, 9360, 300));
    CheckAutoDeleteFromDB =
        Check(hidden, "CheckAutoDeleteFromDB",
              " Auto delete user data in controller when deleted data from Database",
              TwipsRect(0, 1350, 9360, 300));
    CheckPhotoLog = Check(hidden, "CheckPhotoLog", QString(), TwipsRect(0, 1680, 9360, 300));
}

void F_SetConfig::BuildCustomTab(QWidget* tab) {
    Panel(tab, "PanelVorkelHistory", "All Event Saving In Database (MDB database)",
          TwipsRect(120, 120, 9360, 345));
    CheckCustomVorkelHistory =
        Check(tab, "CheckCustomVorkelHistory", "Enable", TwipsRect(240, 540, 1440, 345));
    Panel(tab, "PanelDisplayName", "Display User's Name in LCD of Controller (English Only)",
          TwipsRect(120, 1080, 9360, 345));
    CheckCustomDisplayName =
        Check(tab, "CheckCustomDisplayName", "Enable", TwipsRect(240, 1500, 1440, 345));
}

// Fills the controls from the setup file. It expects empty lists, since it appends to the combo
// boxes without clearing them; a second call on the same window would double their entries.
void F_SetConfig::Form_Load() {
    Mod_MutiLanguage::SetLanguage_SetConfig(this);
    ApplyFormFont(this);
    // Settings changed in memory but not saved are dropped: the window edits the file.
    Mod_Setup::LoadSetup(Setup());
    const SetupConfig& c = Setup();

    txtFont->setText(c.FONTNAME);
    for (const char* type : kCardTypes) ComboCardType->addItem(type);
    // A value no list item stands for selects nothing and is kept by OK.
    ComboCardType->setCurrentIndex(c.CARDTYPE < ComboCardType->count() ? c.CARDTYPE : -1);
    MaskEdFacility->setText(QString::number(c.CARDFACILITY));

    SetFlag(CheckMapContactSensor, c.DOORDISPLAY);
    // A type other than 0 or 1 checks neither option, which Stored() later reads as "leave the
    // type alone".
    OptionDBMDB->setChecked(c.DatabaseType == 0);
    OptionDBMSSQL->setChecked(c.DatabaseType == 1);
    txtDataSource->setText(c.DATASOURCE);
    txtInitialCatalog->setText(c.INITIALCATALOG);
    txtUserID->setText(c.USERID);
    txtPassword->setText(c.PASSWORD);

    for (const char* language : kLanguages) ComboLanguage->addItem(language);
    ComboLanguage->setCurrentIndex(c.LANGUAGE < ComboLanguage->count() ? c.LANGUAGE : -1);
    ComboLanguage_Click();

    for (int n = 1; n <= kEventLevels; ++n) {
        SetFlag(CheckSave[n], c.EventLevelSave[n]);
        SetFlag(CheckDisplay[n], c.EventLevelDisplay[n]);
        // A working copy of the colours, since the frames only display them. The colour buttons
        // change this copy, and it reaches the settings only through OK.
        colours_[n] = c.EventLevelColor[n];
        PaintColour(n);
    }
    for (int n = 1; n <= kFunctionKeys; ++n) txtFunction[n]->setText(c.FunctionKeyNames[n]);

    SetFlag(CheckPopup, c.GrantedPopup);
    // Builds all 3596 texts first and adds them in one call rather than one by one, as the list is
    // long.
    QStringList times;
    times.reserve(kPopupMax - kPopupMin + 1);
    for (int s = kPopupMin; s <= kPopupMax; ++s) times << PopupTimeText(s);
    ComboPopupTime->addItems(times);
    // Brings a stored time into the offered range, then turns seconds into a position: 10 selects
    // position 5, and a stored 0 is raised to 5 and selects position 0. OK then writes the raised
    // value.
    ComboPopupTime->setCurrentIndex(
        Mod_GeneralFun::fnc_Max(Mod_GeneralFun::fnc_Min(c.GrantedPopupTime, kPopupMax), kPopupMin) -
        kPopupMin);

    SetFlag(CheckRetiredDelController, c.RetiredDeleteController);
    SetFlag(CheckRetiredDelDatabase, c.RetiredDeleteDatabase);
    SetFlag(CheckGrantedHistorySave, c.EventGrantedHistorySave);
    SetFlag(CheckCustomVorkelHistory, c.VORKELHistory);
    SetFlag(CheckCustomDisplayName, c.DisplayNameInController);
    SetFlag(CheckPhotoLog, c.PhotoLog);
    SetFlag(CheckAutoSaveEnUser, c.AutoSaveEnUser);
    SetFlag(CheckAutoTranseferEnUser, c.AutoTranseferEnUser);
    SetFlag(CheckAutoTransferFromDB, c.AutoTransferFromDB);
    SetFlag(CheckAutoDeleteFromDB, c.AutoDeleteFromDB);
    SetFlag(ClientEnable, c.ClientEnable);
}

// Shows the working colour of one level in its frame. Call it after each change of colours_, as
// nothing else repaints the frame from that array.
void F_SetConfig::PaintColour(int level) {
    QPalette palette = PictureColor[level]->palette();
    palette.setColor(QPalette::Window, FromStored(colours_[level]));
    PictureColor[level]->setPalette(palette);
}

// Shows the path for the selected language, or an empty box when nothing is selected. It changes
// only this display; the language itself is switched by OK.
void F_SetConfig::ComboLanguage_Click() {
    const int i = ComboLanguage->currentIndex();
    txtLanguageFile->setText(i >= 0 && i < static_cast<int>(std::size(kLanguagePaths))
                                 ? QString::fromLatin1(kLanguagePaths[i])
                                 : QString());
}

SetupConfig F_SetConfig::Stored() const {
    // Starts from a copy of the shared settings, so values without an editable control, such as
    // the font name, pass through unchanged. The shared settings themselves are not touched, which
    // lets OK check the result before using it.
    SetupConfig c = Setup();
    c.DOORDISPLAY = Flag(CheckMapContactSensor);
    // Neither option is shown for another type (such as 2, any ODBC driver): it stays.
    if (OptionDBMDB->isChecked()) c.DatabaseType = 0;
    if (OptionDBMSSQL->isChecked()) c.DatabaseType = 1;
    c.DATASOURCE = txtDataSource->text();
    c.INITIALCATALOG = txtInitialCatalog->text();
    c.USERID = txtUserID->text();
    c.PASSWORD = txtPassword->text();

    if (ComboCardType->currentIndex() >= 0) {
        c.CARDTYPE = static_cast<int16_t>(ComboCardType->currentIndex());
    }
    bool number = false;
    const int facility = MaskEdFacility->text().toInt(&number);
    // An empty box or a zero becomes 1, while "00042" becomes 42. A facility code of 0 can
    // therefore not be saved from this window.
    c.CARDFACILITY = number && facility != 0 ? facility : 1;
    if (ComboLanguage->currentIndex() >= 0) {
        c.LANGUAGE = static_cast<int16_t>(ComboLanguage->currentIndex());
    }

    for (int n = 1; n <= kEventLevels; ++n) {
        c.EventLevelSave[n] = Flag(CheckSave[n]);
        c.EventLevelDisplay[n] = Flag(CheckDisplay[n]);
        c.EventLevelColor[n] = colours_[n];
    }
    for (int n = 1; n <= kFunctionKeys; ++n) c.FunctionKeyNames[n] = txtFunction[n]->text();

    c.GrantedPopup = Flag(CheckPopup);
    // Reverses the shift made on loading: position 0 becomes 5 seconds and position 3595 becomes
    // 3600, which still fits 16 bits.
    c.GrantedPopupTime = static_cast<int16_t>(ComboPopupTime->currentIndex() + kPopupMin);
    c.RetiredDeleteController = Flag(CheckRetiredDelController);
    c.RetiredDeleteDatabase = Flag(CheckRetiredDelDatabase);
    c.EventGrantedHistorySave = Flag(CheckGrantedHistorySave);
    c.AutoSaveEnUser = Flag(CheckAutoSaveEnUser);
    c.AutoTranseferEnUser = Flag(CheckAutoTranseferEnUser);
    c.AutoTransferFromDB = Flag(CheckAutoTransferFromDB);
    c.AutoDeleteFromDB = Flag(CheckAutoDeleteFromDB);
    c.ClientEnable = Flag(ClientEnable);
    c.VORKELHistory = Flag(CheckCustomVorkelHistory);
    c.DisplayNameInController = Flag(CheckCustomDisplayName);
    c.PhotoLog = Flag(CheckPhotoLog);
    return c;
}

// Everything that can fail comes first: the facility code check, the language file and the write
// to disk. Each failure returns with the window still open and the edits in place; the shared
// settings and texts are replaced only after the last of them.
void F_SetConfig::cmdOK_Click() {
    namespace lt = Mod_LanguageTable;
    // Every new user gets this facility code: one the card type cannot carry would refuse them all.
    const SetupConfig wanted = Stored();
    const std::optional<Mod_CardFunction::CardRefusal> refusal = Mod_CardFunction::CardRangeRefusal(
        wanted.CARDTYPE, "0", QString::number(wanted.CARDFACILITY).toStdString());
    // The check also takes a card number, for which a fixed "0" is passed. Only a refusal of the
    // facility code stops OK; one about another field is passed over.
    if (refusal && refusal->field == Mod_CardFunction::CardField::FacilityCode) {
        const QString type = ComboCardType->currentText();
        ShowMessage(QStringLiteral("[ERROR] ") +
                        QString::fromStdString(Mod_CardFunction::RefusalText(
                            *refusal, "Facility Code", MaskEdFacility->text().toStdString(),
                            type.toStdString())),
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Warning);
        MaskEdFacility->setFocus();
        return;
    }
    const int language = ComboLanguage->currentIndex();
    // Stays empty unless the language changes, and so later tells whether there are new texts to
    // take into use.
    std::optional<lt::Table> texts;
    QString language_file;
    // A file is loaded only for a selected language that differs from the one in the settings.
    // Pressing OK with the same language does not read its file again.
    if (language >= 0 && language != Setup().LANGUAGE) {
        language_file = lt::LanguageFileFor(language);
        const QString path = lt::FindLanguageFile(language_file);
        if (path.isEmpty()) {
            ShowMessage(QStringLiteral("[ERROR] NO Language File. Please, Re-Installation"),
                        QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Warning);
            return;
        }
        // Overlaid on the texts in use: an entry the new file does not give keeps the one shown
        // now. Taken into use only once the settings are saved.
        texts = lt::LanguageTable();
        if (!lt::LoadLanguageFile(path, *texts)) return;  // the loader has said why
    }

    const SetupConfig stored = Stored();
    // Saving comes before the shared settings are replaced, so after a failed write the program
    // goes on with the values it had and the user can try again.
    if (!Mod_Setup::SaveSetup(stored)) {
        ShowMessage(QStringLiteral("[ERROR] Setup.INI could not be written; nothing was saved."),
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    Setup() = stored;
    if (texts) {
        // The texts, the file name and the Qt translation are switched before the main window is
        // relabelled and the signal is sent, so that whoever reacts to either finds the new
        // language in place.
        lt::LanguageTable() = *texts;
        lt::LanguageFileName() = language_file;
        lt::LoadQtTranslation(language);
        RelabelMainScreen();
        emit languageChanged();
    }
    accept();
}

// Discards the edits held in the controls and in colours_. A font picked meanwhile stays in the
// shared settings, because nothing here restores the earlier one.
void F_SetConfig::ButtonCancel_Click() {
    reject();
}

void F_SetConfig::cmdColor_Click(int level) {
    // The dialog opens on the colour picked last in this window, whichever level it was for, not
    // on the current colour of this level. That makes it easy to give several levels the same
    // colour.
    const std::optional<QColor> colour = chooseColour(this, last_dialog_colour_);
    // The validity test covers a callable that returns an invalid colour instead of no value; such
    // a colour reads as 0, 0, 0 and would be stored as black.
    if (!colour || !colour->isValid()) return;
    last_dialog_colour_ = *colour;
    colours_[level] = ToStored(*colour);
    PaintColour(level);
}

// Only the family name of the chosen font is kept. Size and weight set here are just the dialog's
// starting point, and whatever the user picks for them is dropped.
void F_SetConfig::cmdFont_Click() {
    QFont initial(Setup().FONTNAME);
    initial.setPointSize(10);
    initial.setBold(true);
    const std::optional<QFont> chosen =
        chooseFont(this, initial, QStringLiteral("Font Selection (Font Name) "));
    if (!chosen || chosen->family().isEmpty()) return;
    // In use at once, also when the window is then cancelled; only OK writes it to the file.
    Setup().FONTNAME = chosen->family();
    txtFont->setText(Setup().FONTNAME);
    // Applies the new font name to the main window, if there is one, and then to this window, so
    // the choice shows before OK is pressed.
    RelabelMainScreen();
    Mod_MutiLanguage::SetLanguage_SetConfig(this);
}
