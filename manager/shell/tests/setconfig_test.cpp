// The general settings window through Setup.INI: what it shows after opening, what OK writes
// back, and what Cancel, the colour and font dialogs and a missing language file leave.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <vector>

#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "data/mod_database.h"
#include "shell/f_setconfig.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace {

// Opens the real settings window on a Setup.INI in a test folder, works its controls and then
// compares three places: the controls, the file and the settings in memory. Constructing
// F_SetConfig reads the file again, so a test writes its INI text before it makes the form, and a
// second form shows what was really stored. OK goes through PressOk, or through exec in the modal
// test. The colour and font dialogs are replaced by functions set on the form, and message boxes
// are collected in boxes.shown.
const QString kSetupFile = QStringLiteral("SystemSetup/Setup.INI");

// Gives the tests a program folder with the two subfolders the window uses. Setup.INI is left to
// the test, as its content is what varies.
class SetConfig : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder(QStringLiteral("SystemSetup"));
        MakeFolder(QStringLiteral("MultiLanguage"));
        // English is the one language file present from the start. It is empty, so the built-in
        // texts stay in use.
        WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    }
    void TearDown() override {
        // One test opens a database inside the test folder; it is closed before the base class
        // finishes with that folder.
        Mod_Database::fnc_DBClose();
        ProgramFolderTest::TearDown();
    }

    void WriteSetup(const QByteArray& ini) { WriteFile(kSetupFile, ini); }
    // The raw bytes let a test prove that nothing at all was written, down to line ends and key
    // order.
    QByteArray SetupBytes() const { return ReadFile(kSetupFile); }
    // Reads one key through Mod_Setup rather than from ::Setup(), so saved and in-memory values
    // can be told apart.
    static QString Ini(const char* section, const char* key) {
        return Mod_Setup::ReadIniSetup(QString::fromLatin1(section), QString::fromLatin1(key));
    }
    // OK on a shown window; true when it closed.
    static bool PressOk(F_SetConfig& form) {
        // Without show the form would count as not visible anyway, and a refused OK would look
        // like a closed window.
        form.show();
        form.cmdOK->click();
        return !form.isVisible();
    }
};

// The list runs in seconds from 5 to 3600, so the index is the seconds less 5: 10 gives index 5. A
// stored 2 is shown as 5 and a stored 4000 as 3600, and OK writes the clamped number even if the
// user touched nothing.
TEST_F(SetConfig, PopupTimeIsShownClampedAndSavedClamped) {
    struct Case {
        const char* stored;
        int index;
        const char* shown;
        const char* saved;
    };
    for (const Case& c : {Case{"10", 5, "00:10 [M:S]", "10"}, Case{"2", 0, "00:05 [M:S]", "5"},
                          Case{"4000", 3595, "60:00 [M:S]", "3600"}}) {
        SCOPED_TRACE(c.stored);
        WriteSetup(QByteArray("[OTHERS]\r\nGrantedPopupTime=") + c.stored + "\r\n");
        F_SetConfig form;
        // 3600 - 5 + 1 = 3596 entries, the last at index 3595.
        ASSERT_EQ(form.ComboPopupTime->count(), 3596);
        EXPECT_EQ(form.ComboPopupTime->itemText(0), QStringLiteral("00:05 [M:S]"));
        EXPECT_EQ(form.ComboPopupTime->itemText(3595), QStringLiteral("60:00 [M:S]"));
        EXPECT_EQ(form.ComboPopupTime->currentIndex(), c.index);
        EXPECT_EQ(form.ComboPopupTime->currentText(), QString::fromLatin1(c.shown));
        ASSERT_TRUE(PressOk(form));
        EXPECT_EQ(Ini("OTHERS", "GrantedPopupTime"), QString::fromLatin1(c.saved));
    }
}

// TYPE 0 checks OptionDBMDB and 1 checks OptionDBMSSQL. A 2 checks neither and survives OK, unless
// the user picks an option, which then replaces it.
TEST_F(SetConfig, DatabaseTypeFollowsTheOptionPicked) {
    struct Case {
        const char* stored;
        bool access_shown;
        bool sql_shown;
        // A pointer to member, because the table exists before any form does; it is applied to the
        // row's own form below.
        QRadioButton* F_SetConfig::*pick;  // null: no option picked
        const char* saved;
    };
    for (const Case& c : {Case{"0", true, false, nullptr, "0"},
                          Case{"0", true, false, &F_SetConfig::OptionDBMSSQL, "1"},
                          Case{"1", false, true, &F_SetConfig::OptionDBMDB, "0"},
                          Case{"2", false, false, nullptr, "2"},
                          Case{"2", false, false, &F_SetConfig::OptionDBMSSQL, "1"}}) {
        SCOPED_TRACE(std::string(c.stored) + (c.pick ? " picked" : ""));
        WriteSetup(QByteArray("[DATABASE]\r\nTYPE=") + c.stored + "\r\n");
        F_SetConfig form;
        EXPECT_EQ(form.OptionDBMDB->isChecked(), c.access_shown);
        EXPECT_EQ(form.OptionDBMSSQL->isChecked(), c.sql_shown);
        if (c.pick) (form.*c.pick)->click();
        ASSERT_TRUE(PressOk(form));
        EXPECT_EQ(Ini("DATABASE", "TYPE"), QString::fromLatin1(c.saved));
    }
}

TEST_F(SetConfig, CardTypeAndLanguageOutsideTheirListsAreKept) {
    WriteSetup("[GENERAL]\r\nCARDTYPE=11\r\nLANGUAGE=5\r\n");
    F_SetConfig form;
    // The eleven entries have indexes 0 to 10, so a stored 11 falls just outside and leaves
    // nothing selected.
    EXPECT_EQ(form.ComboCardType->count(), 11);
    EXPECT_EQ(form.ComboCardType->currentIndex(), -1);
    EXPECT_EQ(form.ComboLanguage->currentIndex(), -1);
    EXPECT_TRUE(form.txtLanguageFile->text().isEmpty());
    // With no selection, OK must keep the stored number; writing the index would put -1 in the
    // file.
    ASSERT_TRUE(PressOk(form));
    EXPECT_EQ(Ini("GENERAL", "CARDTYPE"), QStringLiteral("11"));
    EXPECT_EQ(Ini("GENERAL", "LANGUAGE"), QStringLiteral("5"));
    // An unlisted language that was not changed is no reason to look for a language file, so no
    // message appears.
    EXPECT_TRUE(boxes.shown.empty());

    F_SetConfig again;
    // Once an entry is picked, even the last one, its index replaces the unlisted value.
    again.ComboCardType->setCurrentIndex(10);
    ASSERT_TRUE(PressOk(again));
    EXPECT_EQ(Ini("GENERAL", "CARDTYPE"), QStringLiteral("10"));
}

// Colours are stored as one number with red in the lowest byte, then green, then blue: 255 is pure
// red and 65280 (255 * 256) pure green.
TEST_F(SetConfig, ColourDialogPaintsTheLevelAndCancelKeepsIt) {
    WriteSetup("[EVENT]\r\nCOLOR3=255\r\nCOLOR5=65280\r\n");
    F_SetConfig form;
    // One answer for each click, in order: a colour for level 3, a cancel for level 5, a colour
    // for level 8.
    std::vector<std::optional<QColor>> answers = {QColor(18, 52, 86), std::nullopt,
                                                  QColor(0, 255, 0)};
    std::vector<QColor> offered;
    // Takes the dialog's place and notes the colour it was offered to start from. An empty answer
    // means the user cancelled.
    form.chooseColour = [&](QWidget*, const QColor& initial) {
        offered.push_back(initial);
        const std::optional<QColor> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    EXPECT_EQ(form.PictureColor[3]->palette().color(QPalette::Window), QColor(255, 0, 0));
    form.cmdColor[3]->click();
    form.cmdColor[5]->click();  // cancelled
    form.cmdColor[8]->click();
    EXPECT_EQ(form.PictureColor[3]->palette().color(QPalette::Window), QColor(18, 52, 86));
    EXPECT_EQ(form.PictureColor[5]->palette().color(QPalette::Window), QColor(0, 255, 0));
    ASSERT_EQ(offered.size(), 3u);
    // The dialog starts from black at first, not from the level's own red.
    EXPECT_EQ(offered[0], QColor(Qt::black));
    EXPECT_EQ(offered[2], QColor(18, 52, 86));  // the colour last chosen in the dialog
    ASSERT_TRUE(PressOk(form));
    // 18 + 52 * 256 + 86 * 65536 = 5649426.
    EXPECT_EQ(Ini("EVENT", "COLOR3"), QStringLiteral("5649426"));
    EXPECT_EQ(Ini("EVENT", "COLOR5"), QStringLiteral("65280"));
    // Level 8 had no key in the file; OK adds it.
    EXPECT_EQ(Ini("EVENT", "COLOR8"), QStringLiteral("65280"));
    EXPECT_EQ(::Setup().EventLevelColor[3], 5649426);
}

// Index 1 needs a Korean file, which the fixture does not create. The refusal must cover the whole
// window: the card type changed alongside is not saved either, in the file or in memory.
TEST_F(SetConfig, MissingLanguageFileKeepsTheLanguageAndSavesNothing) {
    WriteSetup("[GENERAL]\r\nLANGUAGE=0\r\nCARDTYPE=3\r\n");
    const QByteArray before = SetupBytes();
    F_SetConfig form;
    form.ComboLanguage->setCurrentIndex(1);
    EXPECT_EQ(form.txtLanguageFile->text(), QStringLiteral("./MultiLanguage/Language_Kor.txt"));
    form.ComboCardType->setCurrentIndex(4);
    EXPECT_FALSE(PressOk(form));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("[ERROR] NO Language File. Please, Re-Installation"));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("ERROR"));
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(SetupBytes(), before);
    EXPECT_EQ(::Setup().LANGUAGE, 0);
    EXPECT_EQ(::Setup().CARDTYPE, 3);
    // Text 14 is still the built-in one, so the failed change did not disturb the table.
    EXPECT_EQ(Mod_LanguageTable::LanguageTable()[14], QStringLiteral("OK"));
}

TEST_F(SetConfig, AnotherLanguageIsLoadedOnOkAndAnnounced) {
    WriteSetup("[GENERAL]\r\nLANGUAGE=0\r\n");
    // The first field is the text's number and the third its new wording, so this line replaces
    // text 14 alone.
    WriteFile(QStringLiteral("MultiLanguage/Language_Kor.txt"), "14,x,Hwagin\r\n");
    F_SetConfig form;
    int announced = 0;
    QObject::connect(&form, &F_SetConfig::languageChanged, [&] { ++announced; });
    form.ComboLanguage->setCurrentIndex(1);
    ASSERT_TRUE(PressOk(form));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(Ini("GENERAL", "LANGUAGE"), QStringLiteral("1"));
    EXPECT_EQ(Mod_LanguageTable::LanguageTable()[14], QStringLiteral("Hwagin"));
    // The file has no line for 15, so that text stays.
    EXPECT_EQ(Mod_LanguageTable::LanguageTable()[15], QStringLiteral("Cancel"));

    // The language in force loads nothing again.
    F_SetConfig same;
    // This form opens with language 1 already stored and selected, so OK must not load the file or
    // send the signal again; the count stays at 1.
    QObject::connect(&same, &F_SetConfig::languageChanged, [&] { ++announced; });
    ASSERT_TRUE(PressOk(same));
    EXPECT_EQ(announced, 1);
    // The button's caption is text 14, so a new window already shows the loaded language.
    EXPECT_EQ(same.cmdOK->text(), QStringLiteral("Hwagin"));
}

// The new file overlays the texts in use: what it does not give keeps the text shown before
// the change, not the built-in English one.
TEST_F(SetConfig, ALanguageChangeKeepsTheTextsTheNewFileDoesNotGive) {
    WriteSetup("[GENERAL]\r\nLANGUAGE=0\r\n");
    // The name is in capitals here and in mixed case in the test above, and both are found: letter
    // case does not matter in the lookup.
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_KOR.TXT"),
              "14,x,Hwagin\r\n15,x,Chwiso\r\n306,x,Yoil\r\n");
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_USER.TXT"), "15,x,Annul\r\n");
    struct Step {
        int language;
        const char *text14, *text15, *text306;
    };
    // The steps build on each other and must run in this order. The second file gives text 15
    // alone, so 14 and 306 still show what the first file brought.
    const Step steps[] = {{1, "Hwagin", "Chwiso", "Yoil"}, {2, "Hwagin", "Annul", "Yoil"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.language);
        F_SetConfig form;
        form.ComboLanguage->setCurrentIndex(step.language);
        ASSERT_TRUE(PressOk(form));
        const Mod_LanguageTable::Table& t = Mod_LanguageTable::LanguageTable();
        EXPECT_EQ(t[14], QString::fromLatin1(step.text14));
        EXPECT_EQ(t[15], QString::fromLatin1(step.text15));
        EXPECT_EQ(t[306], QString::fromLatin1(step.text306));
        EXPECT_EQ(t[16], QStringLiteral("Fail"));  // given by no file
    }
}

TEST_F(SetConfig, FailedSaveIsReportedAndTheWindowStaysOpen) {
    WriteSetup("[GENERAL]\r\nCARDTYPE=3\r\n");
    F_SetConfig form;
    form.ComboCardType->setCurrentIndex(4);
    // The folder goes after the form has read its settings, so opening succeeds and the save has
    // nowhere to write.
    ASSERT_TRUE(QDir(Path(QStringLiteral("SystemSetup"))).removeRecursively());
    EXPECT_FALSE(PressOk(form));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("ERROR"));
    // Memory keeps the old card type too, so the running program and the last good file do not
    // drift apart.
    EXPECT_EQ(::Setup().CARDTYPE, 3);
}

TEST_F(SetConfig, FacilityCodeOfNothingOrZeroIsStoredAsOne) {
    // The code is stored as a number: leading zeros are dropped, and an empty box counts like 0
    // and becomes 1. The first pair spells out its type so that the plain braces after it can
    // follow.
    for (const auto& [typed, saved] : {std::pair{"", "1"}, {"0", "1"}, {"00042", "42"}}) {
        SCOPED_TRACE(typed);
        WriteSetup("[GENERAL]\r\nCARDFACILITY=77\r\n");
        F_SetConfig form;
        EXPECT_EQ(form.MaskEdFacility->text(), QStringLiteral("77"));
        form.MaskEdFacility->setText(QString::fromLatin1(typed));
        ASSERT_TRUE(PressOk(form));
        EXPECT_EQ(Ini("GENERAL", "CARDFACILITY"), QString::fromLatin1(saved));
    }
}

// Every new user is proposed the stored facility code; one the card type cannot carry would
// have each of them refused.
TEST_F(SetConfig, FacilityCodeOutsideTheCardTypesRangeIsRefused) {
    // Type 0 takes codes up to 255 and type 5 up to 4095; both limits are tried exactly and
    // exceeded. Type 1 has no facility code, so even 99999 passes.
    const struct {
        int type;
        const char* typed;
        const char* refusal;  // empty: saved
    } cases[] = {
        {0, "300",
         R"([ERROR] Facility Code "300" is not a number from 0 to 255 (card type )"
         R"(Standard 26Bit))"},
        {0, "255", ""},
        {5, "4096",
         R"([ERROR] Facility Code "4096" is not a number from 0 to 4095 (card type )"
         R"(Corporation-1000 35Bit))"},
        {5, "4095", ""},
        {1, "99999", ""},  // the type reads no facility code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        WriteSetup("[GENERAL]\r\nCARDTYPE=0\r\nCARDFACILITY=7\r\n");
        // The list of boxes lasts for the whole test, so it is emptied for the count of one below
        // to mean this case.
        boxes.shown.clear();
        F_SetConfig form;
        // The range comes from the type selected in the window, not from the stored type 0;
        // otherwise 4095 would be refused for type 5.
        form.ComboCardType->setCurrentIndex(c.type);
        form.MaskEdFacility->setText(QString::fromLatin1(c.typed));
        const bool closed = PressOk(form);
        if (*c.refusal == 0) {
            EXPECT_TRUE(closed);
            EXPECT_EQ(Ini("GENERAL", "CARDFACILITY"), QString::fromLatin1(c.typed));
            continue;
        }
        EXPECT_FALSE(closed);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, QString::fromLatin1(c.refusal));
        EXPECT_EQ(Ini("GENERAL", "CARDFACILITY"), QStringLiteral("7"));
        // A refused code holds back the card type as well, so the file never gets the new type
        // with the old code.
        EXPECT_EQ(Ini("GENERAL", "CARDTYPE"), QStringLiteral("0"));
        EXPECT_EQ(::Setup().CARDFACILITY, 7);
    }
}

// A password standing in the file as plain text is still read. After OK the typed text no longer
// appears in the file, yet a new window gets it back, so the stored form can be reversed.
TEST_F(SetConfig, PasswordIsMaskedAndStoredProtected) {
    WriteSetup("[DATABASE]\r\nPASSWORD=plain-secret\r\n");
    F_SetConfig form;
    EXPECT_EQ(form.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.txtPassword->text(), QStringLiteral("plain-secret"));
    form.txtPassword->setText(QStringLiteral("other-secret"));
    ASSERT_TRUE(PressOk(form));
    EXPECT_FALSE(SetupBytes().contains("other-secret"));
    F_SetConfig again;
    EXPECT_EQ(again.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(again.txtPassword->text(), QStringLiteral("other-secret"));
}

TEST_F(SetConfig, OpeningReloadsTheFileAndCancelChangesNothing) {
    WriteSetup("[GENERAL]\r\nCARDTYPE=3\r\nDOORDISPLAY=1\r\n[FUNKEY]\r\nFUNCTION1=Lunch\r\n");
    const QByteArray before = SetupBytes();
    ASSERT_TRUE(Mod_Setup::LoadSetup());
    // A copy of the settings as loaded, to compare all of them at the end and not just the edited
    // ones.
    const SetupConfig loaded = ::Setup();
    ::Setup().CARDTYPE = 9;  // changed in memory, never saved
    F_SetConfig form;
    // Shows 3 and not the 9 set in memory, because opening the window read the file again.
    EXPECT_EQ(form.ComboCardType->currentIndex(), 3);
    EXPECT_TRUE(form.CheckMapContactSensor->isChecked());
    EXPECT_EQ(form.txtFunction[1]->text(), QStringLiteral("Lunch"));
    form.ComboCardType->setCurrentIndex(6);
    form.txtFunction[1]->clear();
    form.CheckPopup->click();
    form.OptionDBMSSQL->click();
    form.show();
    form.ButtonCancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SetupBytes(), before);
    // Covers the 9 as well as the edits: the first was undone by opening, the others never left
    // the controls.
    EXPECT_TRUE(::Setup() == loaded);
}

TEST_F(SetConfig, TheLanguageFileBoxShowsTheWholePath) {
    F_SetConfig form;
    // Shown first, so that the box has its laid-out width when it is measured against the path.
    form.show();
    for (int i = 0; i < form.ComboLanguage->count(); ++i) {
        form.ComboLanguage->setCurrentIndex(i);
        const QString path = form.txtLanguageFile->text();
        SCOPED_TRACE(path.toStdString());
        // The frame and the box's own text margins take about 8 pixels.
        EXPECT_LE(form.txtLanguageFile->fontMetrics().horizontalAdvance(path) + 8,
                  form.txtLanguageFile->width());
    }
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the window as it opens.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        form.grab().save(shots + "/setconfig.png");
}

// Unlike the other settings, a chosen font goes into ::Setup() at once, without waiting for OK.
// Cancel does not take it back; the next opening does, by reading the file.
TEST_F(SetConfig, ChosenFontStaysInMemoryAfterCancel) {
    WriteSetup("[GENERAL]\r\nFONTNAME=Arial\r\n");
    const QByteArray before = SetupBytes();
    F_SetConfig form;
    EXPECT_EQ(form.txtFont->text(), QStringLiteral("Arial"));
    QFont offered;
    QString title;
    form.chooseFont = [&](QWidget*, const QFont& initial, const QString& t) {
        offered = initial;
        title = t;
        return std::optional<QFont>(QFont(QStringLiteral("Courier New")));
    };
    form.cmdFont->click();
    // The dialog is offered the stored family, at 10 points and bold.
    EXPECT_EQ(offered.family(), QStringLiteral("Arial"));
    EXPECT_EQ(offered.pointSize(), 10);
    EXPECT_TRUE(offered.bold());
    EXPECT_EQ(title, QStringLiteral("Font Selection (Font Name) "));
    EXPECT_EQ(form.txtFont->text(), QStringLiteral("Courier New"));
    EXPECT_EQ(::Setup().FONTNAME, QStringLiteral("Courier New"));

    // An empty answer stands for a cancelled dialog and must leave the earlier choice in place.
    form.chooseFont = [](QWidget*, const QFont&, const QString&) { return std::optional<QFont>(); };
    form.cmdFont->click();  // cancelled
    EXPECT_EQ(::Setup().FONTNAME, QStringLiteral("Courier New"));
    form.ButtonCancel->click();
    EXPECT_EQ(::Setup().FONTNAME, QStringLiteral("Courier New"));
    EXPECT_EQ(SetupBytes(), before);

    F_SetConfig again;  // the file is read again on opening
    EXPECT_EQ(::Setup().FONTNAME, QStringLiteral("Arial"));
}

TEST_F(SetConfig, HiddenBoxesKeepTheirKeys) {
    // The values are a mix of 1 and 0, so a window that wrote one fixed value for its hidden boxes
    // would be caught.
    WriteSetup(
        "[OTHERS]\r\nAutoSaveEnUser=1\r\nAutoTranseferEnUser=1\r\nAutoTransferFromDB=0\r\n"
        "AutoDeleteFromDB=1\r\n[CUSTOM]\r\nPhotoLog=1\r\n");
    F_SetConfig form;
    // On a window not yet shown no child is visible, so the check below would prove nothing.
    form.show();
    for (QCheckBox* box :
         {form.CheckAutoSaveEnUser, form.CheckAutoTranseferEnUser, form.CheckAutoTransferFromDB,
          form.CheckAutoDeleteFromDB, form.CheckPhotoLog}) {
        EXPECT_FALSE(box->isVisible()) << box->objectName().toStdString();
    }
    ASSERT_TRUE(PressOk(form));
    EXPECT_EQ(Ini("OTHERS", "AutoSaveEnUser"), QStringLiteral("1"));
    EXPECT_EQ(Ini("OTHERS", "AutoTranseferEnUser"), QStringLiteral("1"));
    EXPECT_EQ(Ini("OTHERS", "AutoTransferFromDB"), QStringLiteral("0"));
    EXPECT_EQ(Ini("OTHERS", "AutoDeleteFromDB"), QStringLiteral("1"));
    EXPECT_EQ(Ini("CUSTOM", "PhotoLog"), QStringLiteral("1"));
}

TEST_F(SetConfig, ClearedFunctionKeyIsStoredEmptyAndReadsBackAsItsDefault) {
    WriteSetup("[FUNKEY]\r\nFUNCTION12=Break\r\n");
    F_SetConfig form;
    EXPECT_EQ(form.txtFunction[12]->text(), QStringLiteral("Break"));
    form.txtFunction[12]->clear();
    form.txtFunction[40]->setText(QStringLiteral("Home"));
    ASSERT_TRUE(PressOk(form));
    // The leading line feed ties the match to the start of a line, and the CR LF right after the
    // equals sign proves the value is empty.
    EXPECT_TRUE(SetupBytes().contains("\nFUNCTION12=\r\n"));
    EXPECT_EQ(Ini("FUNKEY", "FUNCTION40"), QStringLiteral("Home"));
    F_SetConfig again;
    // An empty key reads back as the default caption, so a function key cannot be kept blank by
    // clearing it.
    EXPECT_EQ(again.txtFunction[12]->text(), QStringLiteral("F2-1"));
    EXPECT_EQ(again.txtFunction[40]->text(), QStringLiteral("Home"));
}

TEST_F(SetConfig, DatabaseChangeWaitsForTheNextStart) {
    ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path()));
    WriteSetup("[DATABASE]\r\nTYPE=0\r\n");
    ASSERT_TRUE(Mod_Setup::LoadSetup());
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    // Kept to show later that the connection still points at the same database.
    const QString opened = Mod_Database::MainConnection().databaseName();
    F_SetConfig form;
    form.OptionDBMSSQL->click();
    form.txtDataSource->setText(QStringLiteral("sqlhost"));
    ASSERT_TRUE(PressOk(form));
    EXPECT_EQ(Ini("DATABASE", "TYPE"), QStringLiteral("1"));
    EXPECT_EQ(Ini("DATABASE", "DATASOURCE"), QStringLiteral("sqlhost"));
    // OK stored the new type and source, but the connection opened under TYPE=0 stays open and
    // unchanged.
    EXPECT_TRUE(Mod_Database::IsOpen());
    EXPECT_EQ(Mod_Database::MainConnection().databaseName(), opened);
}

TEST_F(SetConfig, EveryCaptionFindsItsControlAndPlacesAreShown) {
    // With an empty file the window has to fall back on its defaults, which the paths below rely
    // on.
    WriteSetup("");
    F_SetConfig form;
    // The caption list covers several forms, so others are skipped. ApplyCaptions returns the
    // captions it found no control for; a renamed control would turn up there.
    for (const Mod_MutiLanguage::FormCaptions& f : Mod_MutiLanguage::AllFormCaptions()) {
        if (QLatin1String(f.form) != QLatin1String("F_SetConfig")) continue;
        EXPECT_TRUE(ApplyCaptions(&form, f.rows, Mod_LanguageTable::LanguageTable()).isEmpty());
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Basic Setup"));
    EXPECT_EQ(form.txtDBPos[0]->text(), QStringLiteral("./Database/Database.MDB"));
    EXPECT_EQ(form.txtDBPos[5]->text(), QStringLiteral("./SystemSetup/Setup.INI"));
    EXPECT_EQ(form.txtLanguageFile->text(), QStringLiteral("./MultiLanguage/Language_Eng.txt"));
    form.ComboLanguage->setCurrentIndex(2);
    EXPECT_EQ(form.txtLanguageFile->text(), QStringLiteral("./MultiLanguage/Language_User.txt"));
}

TEST_F(SetConfig, RunsModallyUntilOk) {
    WriteSetup("[OTHERS]\r\nClientEnable=0\r\n");
    F_SetConfig form;
    // exec does not return until the window closes, so the clicks are queued beforehand and run
    // inside its event loop. The box starts at 0, and one click turns it to 1.
    QTimer::singleShot(0, &form, [&form] {
        form.ClientEnable->click();
        form.cmdOK->click();
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(Ini("OTHERS", "ClientEnable"), QStringLiteral("1"));
}

}  // namespace
