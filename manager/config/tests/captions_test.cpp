// Caption setters on widget trees built for the test, and the form font.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "config/form_font.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"
#include "testing/program_state_reset.h"

namespace {

using namespace Mod_MutiLanguage;

// Gives each test an empty form and clean program state. The widgets are children of the form and
// go with it, so the tests hold plain pointers.
class Captions : public ::testing::Test {
  protected:
    void SetUp() override {
        // Some tests change the shared settings record or the language table; without this reset
        // their values could reach the next test.
        managertest::ResetProgramState();
        form = std::make_unique<QWidget>();
    }
    // The object name is what a caption setter finds a control by. An indexed control "Label1(0)"
    // in the caption tables is the widget "Label1_0" here.
    template <typename W>
    W* Add(const char* name) {
        auto* w = new W(form.get());
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    // The pages start with empty text, so a tab that a setter did not touch can be told from one
    // it did.
    QTabWidget* Tabs(const char* name, int count) {
        auto* tabs = Add<QTabWidget>(name);
        for (int i = 0; i < count; ++i) tabs->addTab(new QWidget, QString());
        return tabs;
    }
    std::unique_ptr<QWidget> form;
};

// Covers the kinds of target in one form: window title, label, button, group box, check box and
// single tabs. No language file is loaded, so the built-in texts are expected.
TEST_F(Captions, SetCommunication) {
    auto* label = Add<QLabel>("Label1_0");
    auto* ip = Add<QLabel>("lblIPAddress_1");
    auto* add = Add<QPushButton>("cmdTcpAdd");
    auto* frame = Add<QGroupBox>("Frame3");
    auto* option = Add<QCheckBox>("OptionType_2");
    auto* tabs = Tabs("SSTab1", 2);
    SetLanguage_SetCommunication(form.get());
    EXPECT_EQ(form->windowTitle(), "Communication Setup");
    EXPECT_EQ(label->text(), "ID(1-900)");
    EXPECT_EQ(ip->text(), "Serial Port(1-30)");
    EXPECT_EQ(add->text(), "Add");
    EXPECT_EQ(frame->title(), "Communication Type");
    EXPECT_EQ(option->text(), "TCP/IP Type");
    EXPECT_EQ(tabs->tabText(0), "Serial Select Controller");
    EXPECT_EQ(tabs->tabText(1), "TCP/IP Select Controller");
}

TEST_F(Captions, AFrameShowsAnAmpersandAsItStands) {
    auto* frame = Add<QGroupBox>("Frame2");
    SetLanguage_SetTimezone(form.get());
    // Doubled, the "&" is drawn and no letter becomes a shortcut.
    EXPECT_EQ(frame->title(), "Weekday && Time");
    EXPECT_TRUE(QKeySequence::mnemonic(frame->title()).isEmpty());
}

TEST_F(Captions, UserTotalsJoinTwoTextsWithoutBlank) {
    auto* total = Add<QLabel>("LabelUserTotal");
    SetLanguage_ViewAccess(form.get());
    EXPECT_EQ(total->text(), "SearchResult : ");
    // The label already holds this text from the first setter, so it is the window title below
    // that shows the second one ran.
    SetLanguage_ViewUserList(form.get());
    EXPECT_EQ(total->text(), "SearchResult : ");
    EXPECT_EQ(form->windowTitle(), "View User List");
}

TEST_F(Captions, SetConfigEventLevels) {
    const char* expected[] = {"Access - Granted",        "Access - Denied",
                              "System - Enroll User",    "System - Delete User",
                              "System - Setting Change", "System - Operating",
                              "System - Alarm",          "System - QDX Message"};
    QLabel* labels[8];
    for (int i = 0; i < 8; ++i) {
        // The temporary byte array lives until the call ends, which is enough because Add copies
        // the name.
        labels[i] = Add<QLabel>(QStringLiteral("EventColor_%1").arg(i).toLatin1().constData());
    }
    auto* tabs = Tabs("SSTab1", 4);
    SetLanguage_SetConfig(form.get());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(labels[i]->text(), expected[i]);
    EXPECT_EQ(tabs->tabText(1), "Function Key");
    EXPECT_EQ(tabs->tabText(3), "Customizing");
}

TEST_F(Captions, TabControlWithoutTabTakesTheShownTab) {
    auto* tabs = Tabs("SSTab1", 3);
    // Tab 2 is chosen because a new tab widget shows tab 0: a setter that wrote to the first tab
    // would otherwise pass too.
    tabs->setCurrentIndex(2);
    SetLanguage_TSAAttendance(form.get());
    EXPECT_EQ(tabs->tabText(2), "View");
    EXPECT_EQ(tabs->tabText(0), "");
}

TEST_F(Captions, SecondScannerButtonEmptyWithoutLanguageFile) {
    auto* second = Add<QPushButton>("cmdGetFP_1");
    // The text is set first so that an empty result proves the setter wrote to the button.
    second->setText("designed");
    SetLanguage_SetUserDatabase(form.get());
    EXPECT_EQ(second->text(), "");
}

TEST_F(Captions, MemberAutoSendRelabelsFourFields) {
    const char* names[] = {"Label1_32", "Label1_39", "Label1_40", "Label1_8"};
    QLabel* labels[4];
    for (int i = 0; i < 4; ++i) labels[i] = Add<QLabel>(names[i]);
    // Taken before any setter runs, to show later that the ordinary captions leave the colour
    // alone.
    const QColor designed = labels[0]->palette().color(QPalette::WindowText);

    ::Setup().INTER = QStringLiteral("0000000");
    // Seven characters leave position 8 beyond the end of INTER, which counts as off, so the
    // ordinary captions are expected.
    SetLanguage_SetUserDatabase(form.get());
    EXPECT_EQ(labels[0]->text(), "License 1");
    EXPECT_EQ(labels[1]->text(), "License 2");
    EXPECT_EQ(labels[2]->text(), "License 3");
    EXPECT_EQ(labels[3]->text(), "Tel.Office");
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), designed);

    ::Setup().INTER = QStringLiteral("00000001");
    // The eighth character is now "1". The same labels are used again, so the new texts and the
    // colour must replace those of the first run.
    SetLanguage_SetUserDatabase(form.get());
    EXPECT_EQ(labels[0]->text(), "그룹구분");
    EXPECT_EQ(labels[1]->text(), "전송일자");
    EXPECT_EQ(labels[2]->text(), "전송상태");
    EXPECT_EQ(labels[3]->text(), "그룹사용유무");
    for (QLabel* l : labels) {
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(128, 0, 128));
    }
}

// The place in this array is the shift number, which does not follow the panel numbers: SSPanel7
// is shift 1 and SSPanel6 is shift 4.
TEST_F(Captions, TimeShiftNamesInPanelOrder) {
    const char* panels[] = {"SSPanel7", "SSPanel2",  "SSPanel3",  "SSPanel6",  "SSPanel8",
                            "SSPanel9", "SSPanel10", "SSPanel11", "SSPanel12", "SSPanel13"};
    QLabel* labels[10];
    for (int i = 0; i < 10; ++i) labels[i] = Add<QLabel>(panels[i]);
    SetLanguage_TSASet(form.get());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(labels[i]->text(), QStringLiteral("Time Shift - %1").arg(i + 1));
    }
}

TEST_F(Captions, ServerAddressBoxesAndLoadedTexts) {
    auto* ip = Add<QLineEdit>("txtIp_10");
    // The entry is changed before the setter runs, so the box must show the loaded text and not a
    // built-in one.
    Mod_LanguageTable::LanguageTable()[301] = QStringLiteral("Closed!");
    SetLanguage_PanelServer(form.get());
    EXPECT_EQ(ip->text(), "Closed!");
    EXPECT_EQ(form->windowTitle(), "Client Monitoring");
}

// Every table names well-formed controls and texts that exist.
TEST_F(Captions, EveryTableAppliesToATreeOfItsControls) {
    static const QRegularExpression kNumber(QStringLiteral(R"(\{(\d+)\})"));
    for (const FormCaptions& f : AllFormCaptions()) {
        SCOPED_TRACE(f.form);
        // A new tree for each form, since different forms use the same control names.
        QWidget tree;
        for (const CaptionRow& row : f.rows) {
            QString name = QString::fromUtf8(row.control);
            // A row with an empty control name needs no widget.
            if (name.isEmpty()) continue;
            // Must be worked out before the next line cuts the name at the dot: "SSTab1.Tab(2)"
            // becomes "SSTab1", and "Label1(0)" becomes "Label1_0".
            const bool tab = name.contains(QLatin1String(".Tab("));
            name = name.section(u'.', 0, 0).replace(u'(', u'_').remove(u')');
            // Rows for several tabs of one control share a single widget.
            if (tree.findChild<QWidget*>(name)) continue;
            QWidget* w = nullptr;
            if (tab) {
                auto* tabs = new QTabWidget(&tree);
                // Six pages make tab indexes 0 to 5 valid; a table that names a higher one needs
                // more pages here.
                for (int i = 0; i < 6; ++i) tabs->addTab(new QWidget, QString());
                w = tabs;
            } else {
                // A label stands in for all controls other than tabs, so this test checks names
                // and text numbers, not the handling of each widget kind.
                w = new QLabel(&tree);
            }
            w->setObjectName(name);
            // Each "{n}" in a row refers to a language text, and n must lie between 1 and 306.
            for (auto it = kNumber.globalMatch(QString::fromUtf8(row.text)); it.hasNext();) {
                const int n = it.next().captured(1).toInt();
                EXPECT_TRUE(n >= 1 && n <= 306) << row.control << " " << row.text;
            }
        }
        EXPECT_TRUE(ApplyCaptions(&tree, f.rows, Mod_LanguageTable::LanguageTable()).isEmpty());
    }
    // Pins the number of forms; adding or removing a caption table means changing it.
    EXPECT_EQ(AllFormCaptions().size(), 41u);
}

TEST_F(Captions, FormFontChangesOnlyTheFamily) {
    auto* label = Add<QLabel>("Label1");
    QFont big = label->font();
    // Size, bold and italic are set to unusual values so that replacing the whole font, not just
    // its family, would show.
    big.setPointSize(20);
    big.setBold(true);
    big.setItalic(true);
    label->setFont(big);
    // The header is a widget of its own inside the tree, so its font is checked separately.
    auto* grid = Add<QTreeWidget>("MSHFlexGrid1");
    grid->setHeaderLabels({"a", "b"});
    auto* line = Add<QFrame>("Line1");
    line->setFrameShape(QFrame::HLine);
    // A timer is a child of the form but no widget, so setting the fonts must get past a child
    // without one.
    auto* timer = new QTimer(form.get());
    timer->setObjectName("Timer1");

    SetupConfig config;
    config.FONTNAME = QStringLiteral("Courier New");
    ApplyFormFont(form.get(), config);

    EXPECT_EQ(form->font().family(), "Courier New");
    EXPECT_EQ(label->font().family(), "Courier New");
    EXPECT_EQ(label->font().pointSize(), 20);
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->font().italic());
    EXPECT_EQ(grid->header()->font().family(), "Courier New");
    EXPECT_EQ(line->font().family(), "Courier New");

    // With the family at "Courier New" from the first run, "Arial" shows that an empty name
    // applies a default instead of leaving the font as it is.
    config.FONTNAME = QString();
    ApplyFormFont(form.get(), config);
    EXPECT_EQ(label->font().family(), "Arial");
}

}  // namespace
