// The dialog headless: its grid rows and checks, the operation frame against the fake
// terminal, profiles, the lock while busy and the single running copy.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstring>
#include <functional>

#include "address_space_cap.h"
#include "cdlgimageview.h"
#include "cvmsetdlg.h"
#include "link_test_util.h"
#include "platform/icmp_echo.h"
#include "property_grid.h"
#include "rtc_seconds.h"
#include "single_instance.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"
#include "vmset_messages.h"

namespace {

using CustomProperties::GridProperty;
using Id = CVMSETDlg::ControlId;

// Takes the place of the message boxes, so no test waits for a person. Texts pile up in the two
// lists until a test clears them, which is why tables clear `shown` before each case.
class RecordedMessages : public vmset::MessageSink {
  public:
    void Show(const QString& text) override {
        // The text is recorded before the hook runs, so a hook that causes another message adds it
        // behind this one.
        shown << text;
        if (on_show) on_show();
    }
    bool Ask(const QString& text) override {
        asked << text;
        return answer_yes;
    }
    QStringList asked;
    // Questions are answered with No unless a test changes this.
    bool answer_yes = false;
    QStringList shown;
    std::function<void()> on_show;
};

// Gives each test its own settings folder, file folder and message recorder. Tests open the dialog
// with Open(), edit rows through Type() or SetValue() and start operations with Click(), then look
// at the status text, the rows and the recorded messages.
class VmsetDialog : public ::testing::Test {
  public:
    // Public because test lambdas reach it through a reference to the fixture class; C++ refuses a
    // protected member when it is accessed from a derived test class through a base reference.
    const linktest::UnusedPort nobody_;  // where a dialog aims when no terminal is wanted

  protected:
    // The path has to be redirected before a QSettings object is made, since setPath() does not
    // affect existing ones. Without it the tests would read and clear the settings of the user who
    // runs them.
    void SetUp() override {
        ASSERT_TRUE(settings_dir_.isValid());
        QCoreApplication::setOrganizationName("Velmora");
        QCoreApplication::setApplicationName("VMSET");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
        // A left-over default_profile_path would make the next dialog start from a saved profile
        // instead of the built-in settings.
        QSettings().clear();
        old_sink_ = vmset::SetMessageSink(&messages_);
    }
    // The sink has to go back before the fixture and its recorder are destroyed, or the global
    // pointer would dangle. The clock is reset for the tests that replace it.
    void TearDown() override {
        vmset::SetMessageSink(old_sink_);
        vmset::CurrentLocalClock() = [] { return QDateTime::currentDateTime(); };
    }
    // A dialog whose connection settings aim at a loopback port (never the default address).
    std::unique_ptr<CVMSETDlg> Open(uint16_t port = 0) {
        // Port 0 selects the port where nobody listens, so an operation started by such a dialog
        // ends in a connection error instead of reaching something real.
        if (port == 0) port = nobody_.port();
        auto dlg = std::make_unique<CVMSETDlg>(vmset::Qzpccomm());
        dlg->Profile().ip_address = linktest::kLocal1;
        dlg->Profile().tcp_port = port;
        // The operations take their connection settings from the grid, so the changed model has to
        // be copied into the rows; otherwise the next read of the grid would bring the old address
        // and port back.
        dlg->DoWriteToUI(0);
        // No real file dialog in a test: a path that holds no file.
        dlg->pick_operation_file = [this](int) { return files_.filePath("no-such-file.bin"); };
        return dlg;
    }
    // Uses EXPECT_NE because gtest's ASSERT macros need a function returning void. An unknown
    // caption is reported as a failure and comes back as null.
    static GridProperty* Row(CVMSETDlg& dlg, const char* caption) {
        GridProperty* row = dlg.Grid()->Find(caption);
        EXPECT_NE(row, nullptr) << caption;
        return row;
    }
    // Types a value into a row's editor as the technician would and finishes the edit.
    static void Type(CVMSETDlg& dlg, const char* caption, const QString& text) {
        // Setting text from code does not emit editingFinished, so the signal that ends an edit is
        // sent by hand. Only line edits and spin boxes are handled; combo box rows are changed
        // through their editor or SetValue().
        QWidget* editor = Row(dlg, caption)->Editor();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(text);
            emit edit->editingFinished();
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            // The text goes into the spin box's inner line edit because setValue() would clamp it:
            // 256 in a 1 to 255 box would arrive as 255 and the refusal could not be tested.
            spin->findChild<QLineEdit*>()->setText(text);
            emit spin->editingFinished();
        }
    }
    // The id must belong to a button, as the cast is unchecked. click() returns only after the
    // connected slots have run, so callers can check the status right away; on a disabled button
    // it does nothing.
    static void Click(CVMSETDlg& dlg, int id) {
        static_cast<QAbstractButton*>(dlg.Control(id))->click();
    }

    // Holds the redirected settings; it is kept apart from the folder below, where tests put
    // profiles, firmware and pictures.
    QTemporaryDir settings_dir_;
    QTemporaryDir files_;
    RecordedMessages messages_;
    // The sink that was active before SetUp(), kept only so that TearDown() can restore it.
    vmset::MessageSink* old_sink_ = nullptr;
};

// Fixes the shape of the grid: three groups with 7, 5 and 34 rows, in this order. Adding, moving
// or renaming a row means changing the numbers and captions here as well.
TEST_F(VmsetDialog, GridRowsKindsAndDisabledRows) {
    auto dlg = Open();
    CMFCPropertyGridCtrlCustom* grid = dlg->Grid();
    ASSERT_EQ(grid->topLevelItemCount(), 3);
    EXPECT_EQ(grid->topLevelItem(0)->text(0), "Connect to a terminal using below settings...");
    EXPECT_EQ(grid->topLevelItem(1)->text(0), "Settings for \"Batch Factory Set\"");
    EXPECT_EQ(grid->topLevelItem(2)->text(0), "Please set the initial settings");
    EXPECT_EQ(grid->headerItem()->text(0), "Property");
    EXPECT_EQ(grid->headerItem()->text(1), "Value");
    EXPECT_EQ(grid->topLevelItem(0)->childCount(), 7);
    EXPECT_EQ(grid->topLevelItem(1)->childCount(), 5);
    EXPECT_EQ(grid->topLevelItem(2)->childCount(), 34);
    // Works in both directions: a row named here must refuse edits and be greyed out, and a row
    // not named here must be editable. A newly disabled row therefore fails until it is added.
    const QStringList disabled{"Firmware Image Path",
                               "Update Splash",
                               "Splash Data File Path",
                               "Adjust Sensor",
                               "Increase MAC Address",
                               "Build Number",
                               "Device Model",
                               "Firmware Version",
                               "FP Engine Version",
                               "Maximum User Count",
                               "Use TCP Communication",
                               "Use RS485 Communication",
                               "Use USB Communication",
                               "U-Disk/SD-Card",
                               "Use ID Card",
                               "Use Wiegand",
                               "Alarm Function",
                               "Access Control",
                               "Simple Lock Control",
                               "Date/Time",
                               "Keyboard"};
    // The row's own flag and the state of its tree item are checked separately, since one could
    // change without the other.
    for (GridProperty* row : grid->Rows()) {
        SCOPED_TRACE(row->Caption().toStdString());
        EXPECT_EQ(row->IsEditable(), !disabled.contains(row->Caption()));
        EXPECT_EQ(row->Item()->isDisabled(), disabled.contains(row->Caption()));
    }
    struct Kind {
        const char* caption;
        const char* kind;
    } const kinds[] = {{"MachineID", "CBoundedNumberSubProp"},
                       {"Communication Mode", "CComboBoxExProp"},
                       {"IP Address", "CTextProp"},
                       {"Firmware Image Path", "CFileProp"},
                       {"Use FP Touch", "CCheckBoxProp"},
                       {"Language", "CComboBoxExProp"},
                       {"Communication Password (New)", "CBoundedNumberSubProp"}};
    for (const Kind& k : kinds) {
        // Qt's class name includes the namespace, so the prefix is put before the short name from
        // the table.
        EXPECT_EQ(QString(Row(*dlg, k.caption)->metaObject()->className()),
                  QString("CustomProperties::") + k.kind);
    }
    auto* languages = qobject_cast<QComboBox*>(Row(*dlg, "Language")->Editor());
    ASSERT_NE(languages, nullptr);
    // The index is zero-based, so the last of 16 entries sits at 15 and reads "Language16".
    EXPECT_EQ(languages->count(), 16);
    EXPECT_EQ(languages->itemText(15), "Language16");
    EXPECT_EQ(Row(*dlg, "Keyboard")->GetValue().toString(), "16 Keys");
    EXPECT_EQ(Row(*dlg, "Subnet Mask")->GetValue().toString(), "255.255.255.0");
    EXPECT_EQ(Row(*dlg, "Use ID Card")->Item()->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Row(*dlg, "Monitor Tamper")->Item()->checkState(0), Qt::Checked);
}

// Runs one dialog through all cases, so a value taken by one case stays for the next. A refused
// value must give one message and leave the row's value alone; a taken one must be stored and mark
// the row as modified.
TEST_F(VmsetDialog, BoundedNumbersRefuseValuesOutsideTheirRange) {
    auto dlg = Open();
    struct Case {
        const char* caption;
        const char* typed;
        const char* message;  // empty: taken
        // Compared only for values that are taken; refused cases are compared with the value read
        // just before typing.
        int value;
    } const cases[] = {
        {"MachineID", "256", "Value must be between 1 and 255.", 1},
        {"MachineID", "0", "Value must be between 1 and 255.", 1},
        {"MachineID", "255", "", 255},
        {"Serial Port", "17", "Value must be between 1 and 16.", 1},
        {"TCP Port", "65536", "Value must be between 0 and 65535.", -1},
        {"Communication Password", "100000000", "Value must be between 0 and 99999999.", 0},
        {"Communication Password (New)", "99999999", "", 99999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + c.typed);
        messages_.shown.clear();
        // Read before typing, because earlier cases may have changed the row: MachineID holds 255
        // after the third one.
        const QVariant before = Row(*dlg, c.caption)->GetValue();
        Type(*dlg, c.caption, c.typed);
        if (*c.message) {
            EXPECT_EQ(messages_.shown, QStringList{c.message});
            EXPECT_EQ(Row(*dlg, c.caption)->GetValue(), before);
            // The editor keeps what was typed until a value inside the range comes.
            EXPECT_EQ(static_cast<QSpinBox*>(Row(*dlg, c.caption)->Editor())->cleanText(), c.typed);
        } else {
            EXPECT_TRUE(messages_.shown.isEmpty());
            EXPECT_EQ(Row(*dlg, c.caption)->GetValue().toInt(), c.value);
            EXPECT_TRUE(Row(*dlg, c.caption)->IsModified());
        }
    }
    // A second check while the message is open refuses without a second message.
    messages_.shown.clear();
    auto* machine = static_cast<CustomProperties::CBoundedNumberSubProp*>(Row(*dlg, "MachineID"));
    bool second = true;
    // The hook ends the edit again while the first refusal is still inside Show(), as happens when
    // a message box takes the focus from the editor. The inner call has to return false without
    // showing anything, or messages would nest.
    messages_.on_show = [&] { second = machine->OnEndEdit(); };
    Type(*dlg, "MachineID", "999");
    // The hook refers to local variables that are destroyed before the dialog is, so it is dropped
    // as soon as it has served.
    messages_.on_show = nullptr;
    EXPECT_FALSE(second);
    EXPECT_EQ(messages_.shown.size(), 1);
}

// A check box row keeps its state twice, as the row's value and as the check state of the tree
// item. Both ways of changing it have to keep the two equal.
TEST_F(VmsetDialog, CheckBoxRowsToggleOnlyWhenEnabled) {
    auto dlg = Open();
    GridProperty* touch = Row(*dlg, "Use FP Touch");
    touch->Item()->setCheckState(0, Qt::Checked);  // a click on the box
    EXPECT_EQ(touch->GetValue().toInt(), 1);
    static_cast<CustomProperties::CCheckBoxProp*>(touch)->Toggle();
    EXPECT_EQ(touch->GetValue().toInt(), 0);
    EXPECT_EQ(touch->Item()->checkState(0), Qt::Unchecked);
    // This row is disabled and starts checked. Neither the direct change of the item nor Toggle()
    // may stick, so the box must be back to checked with the value still 1.
    GridProperty* wiegand = Row(*dlg, "Use Wiegand");
    wiegand->Item()->setCheckState(0, Qt::Unchecked);
    static_cast<CustomProperties::CCheckBoxProp*>(wiegand)->Toggle();
    EXPECT_EQ(wiegand->GetValue().toInt(), 1);
    EXPECT_EQ(wiegand->Item()->checkState(0), Qt::Checked);
}

// Two of the cases type two bad values at once, and the single message tells which check ran
// first: identity texts come before the new address, and the connection address before the
// gateway.
TEST_F(VmsetDialog, FullReadChecksInOrderAndLeavesTheModelOnRefusal) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QString>> typed;
        const char* message;
    } const cases[] = {
        {"identity before any address",
         {{"Manufacturer", QString(33, 'M')}, {"IP Address (New)", "1.2.3"}},
         "Exist an invalid license string!"},
        {"identity above 127",
         {{"Product Type", QString::fromUtf8("T\u00e9")}},
         "Exist an invalid license string!"},
        {"connection address first",
         {{"IP Address", "1.2.3.256"}, {"Gateway", "x"}},
         "Invalid \"IP Address\"!"},
        {"new address", {{"IP Address (New)", "10.0.0.256"}}, "Invalid \"IP Address (New)\"!"},
        {"subnet mask", {{"Subnet Mask", "255.255.255"}}, "Invalid \"Subnet Mask\"!"},
        {"gateway", {{"Gateway", "1.2.3.4.5"}}, "Invalid \"Gateway\"!"},
        {"MAC address", {{"MAC Address", "02:5A:3C:71:0E:94"}}, "Invalid \"MAC Address\"!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case keeps bad texts of earlier cases out of the grid.
        auto dlg = Open();
        const CVMSetProfile before = dlg->Profile();
        // A valid change is typed along with the bad one. If the read copied rows into the model
        // while still checking, this name would get through and the comparison with the old
        // profile would fail.
        Type(*dlg, "Product Name", "Changed");
        for (const auto& [caption, text] : c.typed) Type(*dlg, caption, text);
        messages_.shown.clear();
        // The argument 1 asks for the full form, with identity and new address rows; 0 reads the
        // connection settings only.
        EXPECT_EQ(dlg->DoReadFromUI(1), 0);
        EXPECT_EQ(messages_.shown, QStringList{c.message});
        EXPECT_EQ(dlg->Profile(), before);
    }
}

// Most rows reach the model as typed, even the lower-case MAC text, but two do not: access control
// is forced to 0 while the simple lock is 0, and the engine version row is never taken over.
TEST_F(VmsetDialog, FullReadCopiesRowsAndTiesAccessControlToTheLock) {
    auto dlg = Open();
    Type(*dlg, "Serial Number", "SN-77");
    Type(*dlg, "MAC Address", "0a-0b-0c-0d-0e-0f");
    Type(*dlg, "IP Address (New)", "127.0.0.5");
    Type(*dlg, "MachineID (New)", "9");
    // These three rows are disabled, so their values are set on the row directly instead of being
    // typed.
    Row(*dlg, "Simple Lock Control")->SetValue(0);
    Row(*dlg, "Access Control")->SetValue(1);
    Row(*dlg, "FP Engine Version")->SetValue("other");
    ASSERT_EQ(dlg->DoReadFromUI(1), 1);
    EXPECT_TRUE(messages_.shown.isEmpty());
    const CVMSetProfile& p = dlg->Profile();
    EXPECT_EQ(p.serial_number, "SN-77");
    EXPECT_EQ(p.mac_address, "0a-0b-0c-0d-0e-0f");
    EXPECT_EQ(p.ip_address_new, linktest::Ip(127, 0, 0, 5));
    EXPECT_EQ(p.machine_id_new, 9);
    EXPECT_EQ(p.simple_lock, 0);
    EXPECT_EQ(p.access_control, 0);
    EXPECT_EQ(p.fp_engine_version, "Velmora FINGER 3.0");  // the model keeps its own
}

// The same bad text is tried in both modes: with the mode the dialog opens in it is refused, in
// "Serial" the read succeeds and the address in the model stays what Open() put there.
TEST_F(VmsetDialog, SerialModeIgnoresTheAddressRow) {
    auto dlg = Open();
    Type(*dlg, "IP Address", "not an address");
    EXPECT_EQ(dlg->DoReadFromUI(0), 0);
    EXPECT_EQ(messages_.shown, QStringList{"Invalid \"IP Address\"!"});
    static_cast<QComboBox*>(Row(*dlg, "Communication Mode")->Editor())->setCurrentText("Serial");
    messages_.shown.clear();
    EXPECT_EQ(dlg->DoReadFromUI(0), 1);
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_EQ(dlg->Profile().mode, "Serial");
    EXPECT_EQ(dlg->Profile().ip_address, linktest::kLocal1);
}

// Adds a fake terminal listening on loopback, which serves a prepared setup record. Tests pass
// port_ to Open() to reach it and use device_ and media_ to script answers and to see what
// arrived.
class VmsetDialogTerminal : public VmsetDialog {
  protected:
    void SetUp() override {
        VmsetDialog::SetUp();
        // The record is zero-filled first, so the texts copied below need no terminator of their
        // own: 12 bytes of serial number at offset 40 are followed by zeros.
        fake::Bytes record(483, 0);
        std::memcpy(&record[40], "SN-FROM-FAKE", 12);
        std::memcpy(&record[104], "Maker", 5);
        record[308] = 1;
        // Numbers in the record are stored low byte first. The port bytes 0x8D and 0x13 make
        // 0x138D, which is 5005, the value the read test expects in its row.
        record[312] = 0x01, record[315] = 0x7F;
        record[328] = 0x8D, record[329] = 0x13;  // 5005
        record[354] = 12;
        device_.SetSetupRecord(record);
        port_ = terminal_.Listen("127.0.0.1");
        // A 0 must stop the test here, because Open(0) would quietly aim at the port where nobody
        // listens.
        ASSERT_NE(port_, 0);
    }

  public:
    // Declared before device_ and media_, which are constructed with references to it and are
    // destroyed before it. Public for the same reason as nobody_: lambdas reach these members
    // through a fixture reference.
    fake::FakeTerminal terminal_;
    fake::FakeDevice device_{terminal_};
    fake::FakeMedia media_{terminal_, device_};
    uint16_t port_ = 0;
};

// Follows one Read from click to unlocked dialog: prepared bytes have to turn up as row texts, for
// instance 12 as "12 Keys". Afterwards the grid and Write are usable while the batch button is
// not.
TEST_F(VmsetDialogTerminal, ReadFillsTheGridAndUnlocks) {
    auto dlg = Open(port_);
    Click(*dlg, Id::IDC_READ);
    EXPECT_EQ(dlg->StatusText(), "Read OK !");
    EXPECT_EQ(Row(*dlg, "Serial Number")->GetValue().toString(), "SN-FROM-FAKE");
    EXPECT_EQ(Row(*dlg, "Manufacturer")->GetValue().toString(), "Maker");
    EXPECT_EQ(Row(*dlg, "U-Disk/SD-Card")->GetValue().toString(), "SD Card");
    EXPECT_EQ(Row(*dlg, "Keyboard")->GetValue().toString(), "12 Keys");
    EXPECT_EQ(Row(*dlg, "TCP Port")->GetValue().toInt(), 5005);
    EXPECT_TRUE(dlg->Grid()->isEnabled());
    EXPECT_TRUE(dlg->Control(Id::IDC_WRITE)->isEnabled());
    EXPECT_FALSE(dlg->Control(Id::IDC_BATCH_FACTORY_SET)->isEnabled());
    // The dialog is never shown in this test, so isVisible() would be false in any case.
    // isHidden() is true only if the bar itself was hidden.
    EXPECT_TRUE(dlg->Control(Id::IDC_PROGRESS)->isHidden());
    // The fake notices the closed connection on its own time, so the test waits for the event
    // instead of looking once.
    EXPECT_TRUE(terminal_.WaitFor([](const std::vector<fake::Event>& events) {
        return linktest::Count(events, fake::Event::Disconnected) >= 1;
    }));
}

// The tool writes the record's port as 0; the terminal keeps its port, so a Read after a Write
// shows it and the Read after that still reaches the terminal.
TEST_F(VmsetDialogTerminal, WriteThenReadKeepsTheTerminalsPort) {
    // The prepared record names port 5005, and a Read copies the record's port into the connection
    // row. With the real port in the record, low byte first, the following operations still find
    // the fake.
    fake::Bytes record = device_.SetupRecord();
    record[328] = static_cast<uint8_t>(port_), record[329] = static_cast<uint8_t>(port_ >> 8);
    device_.SetSetupRecord(record);
    auto dlg = Open(port_);
    Click(*dlg, Id::IDC_READ);
    ASSERT_EQ(dlg->StatusText(), "Read OK !");
    Type(*dlg, "Product Type", "XY");
    Click(*dlg, Id::IDC_WRITE);
    ASSERT_EQ(dlg->StatusText(), "Write OK !");
    // The first round shows the port that came back after the write; the second has to connect
    // with just that port, so a 0 taken from the written record would fail here at the latest.
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        Click(*dlg, Id::IDC_READ);
        EXPECT_EQ(dlg->StatusText(), "Read OK !");
        EXPECT_EQ(Row(*dlg, "TCP Port")->GetValue().toInt(), port_);
        EXPECT_EQ(Row(*dlg, "Product Type")->GetValue().toString(), "XY");
    }
}

// After a successful Write the new address and password move into the connection rows, so the next
// operation would address the terminal under its new identity. The port row keeps its value.
TEST_F(VmsetDialogTerminal, WriteAdoptsTheNewIdentityInTheConnectionRows) {
    auto dlg = Open(port_);
    // The box is ticked before the write, and the parameter that the fake recorded with the setup
    // write must then be 0.
    static_cast<QCheckBox*>(dlg->Control(Id::IDC_INITIALIZE_ALL))->setChecked(true);
    Type(*dlg, "IP Address (New)", "127.0.0.9");
    Type(*dlg, "Communication Password (New)", "42");
    Type(*dlg, "Product Type", "XY");
    Click(*dlg, Id::IDC_WRITE);
    EXPECT_EQ(dlg->StatusText(), "Write OK !");
    EXPECT_EQ(device_.SetupWriteP16(), 0);
    // The product type is read as zero-terminated text at offset 158 of the record that the fake
    // received.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&device_.SetupRecord()[158])), "XY");
    EXPECT_EQ(Row(*dlg, "IP Address")->GetValue().toString(), "127.0.0.9");
    EXPECT_EQ(Row(*dlg, "Communication Password")->GetValue().toInt(), 42);
    EXPECT_EQ(Row(*dlg, "TCP Port")->GetValue().toInt(), port_);  // nothing read yet
}

// Each case breaks one stage and names the status it must end in. In all of them the model must
// stay as it was, the dialog must be unlocked again, and no message box may appear, since the
// status line alone reports these errors.
TEST_F(VmsetDialogTerminal, FailuresReportAndUnlock) {
    struct Case {
        const char* name;
        int id;
        std::function<void(VmsetDialogTerminal&, CVMSETDlg&)> arm;
        const char* status;
    } const cases[] = {
        {"nobody listens", Id::IDC_READ,
         [](VmsetDialogTerminal& t, CVMSETDlg& d) {
             // Aims the model at the port where nobody listens and copies it into the rows, from
             // which the operation takes it.
             d.Profile().tcp_port = t.nobody_.port();
             d.DoWriteToUI(0);
         },
         "Connect Error !"},
        {"read refused", Id::IDC_READ,
         [](VmsetDialogTerminal& t, CVMSETDlg&) {
             // Replaces the fake's answer to 0x0502, the command that fetches the setup record, so
             // the connection succeeds and only the read fails.
             t.terminal_.SetHandler(0x0502, fake::Scripted({0, {}}));
         },
         "Read Error !"},
        {"write refused", Id::IDC_WRITE,
         [](VmsetDialogTerminal& t, CVMSETDlg&) {
             t.terminal_.SetHandler(0x0503, fake::Scripted({0, {}}));
         },
         "Write Error !"},
        {"unknown mode", Id::IDC_READ,
         [](VmsetDialogTerminal&, CVMSETDlg& d) { d.Profile().mode = "Modem"; }, "Connect Error !"},
        {"finger image refused", Id::IDC_GET_IMAGE,
         [](VmsetDialogTerminal& t, CVMSETDlg&) {
             t.media_.RefuseOnce(fake::MediaCommand::FingerImage);
         },
         "Get Image Error !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = Open(port_);
        if (c.arm) c.arm(*this, *dlg);
        // Taken after the case has armed itself, so the port or mode it changed does not count as
        // a change made by the operation.
        const CVMSetProfile before = dlg->Profile();
        if (QString(c.name) == "unknown mode") {
            // Only a model filled otherwise holds such a mode; the connection form keeps it.
            dlg->Profile().mode = "Modem";
            // The drop-down list has no "Modem" entry, so its selection is cleared before the text
            // is forced into the row.
            static_cast<QComboBox*>(Row(*dlg, "Communication Mode")->Editor())->setCurrentIndex(-1);
            Row(*dlg, "Communication Mode")->SetValue("Modem");
        }
        Click(*dlg, c.id);
        EXPECT_EQ(dlg->StatusText(), c.status);
        CVMSetProfile after = dlg->Profile();
        after.date_time = before.date_time;  // the full form takes the clock row as well
        EXPECT_EQ(after, before);
        EXPECT_TRUE(dlg->Grid()->isEnabled());
        EXPECT_TRUE(dlg->Control(Id::IDC_READ)->isEnabled());
        EXPECT_TRUE(messages_.shown.isEmpty());
    }
}

// An operation keeps the event loop turning while it waits, so timers and clicks still arrive in
// the middle of it. The lock is what stops a second operation or a close from running inside the
// first.
TEST_F(VmsetDialogTerminal, BusyDialogIsLockedAndRefusesToClose) {
    auto dlg = Open(port_);
    dlg->show();
    // The record comes late, so the check below runs while the read waits for it.
    terminal_.SetHandler(0x0502, [this](fake::Session& s, const fake::Command&) {
        if (!s.Ack()) return;
        // With the record held back for 1500 ms, the check at 400 ms falls about 1.1 seconds
        // before it arrives.
        QThread::msleep(1500);
        if (s.SendBig(device_.SetupRecord())) s.Exe(1, 0);
    });
    // Each variable starts with the opposite of what is expected, so a timer that never fired
    // would fail every check below and not only the first.
    bool checked = false, grid_enabled = true, read_enabled = true, progress_hidden = true;
    bool visible_after_close = false;
    QString status;
    // The dialog is the timer's context object, so the callback is dropped if the dialog is
    // destroyed before it fires.
    QTimer::singleShot(400, dlg.get(), [&] {
        checked = true;
        grid_enabled = dlg->Grid()->isEnabled();
        read_enabled = dlg->Control(Id::IDC_READ)->isEnabled();
        progress_hidden = dlg->Control(Id::IDC_PROGRESS)->isHidden();
        status = dlg->StatusText();
        // Must be refused while the transfer runs, which is why visibility is read right after it.
        // The same call succeeds once the read is over.
        dlg->close();
        visible_after_close = dlg->isVisible();
    });
    Click(*dlg, Id::IDC_READ);
    EXPECT_TRUE(checked);  // the pump ran the timer during the transfer
    EXPECT_FALSE(grid_enabled);
    EXPECT_FALSE(read_enabled);
    EXPECT_FALSE(progress_hidden);
    EXPECT_EQ(status, "Read...");
    EXPECT_TRUE(visible_after_close);
    EXPECT_EQ(dlg->StatusText(), "Read OK !");
    EXPECT_TRUE(dlg->isVisible());
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
}

// The window is narrower than its contents: the developers' group lies beyond the right edge, out
// of sight but enabled, and the keyboard can still reach it.
TEST_F(VmsetDialog, LayoutCaptionKeysAndTabIntoTheDeveloperGroup) {
    auto dlg = Open();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_EQ(dlg->windowTitle(),
              "Initial Setting Software for VM Series Product - FOR MANUFACTURERS");
    const QRect group = dlg->Control(Id::IDC_GROUP_INITIAL)->geometry();
    QGroupBox* developers = nullptr;
    // The group has no control id used here, so it is found by its title.
    for (QGroupBox* box : dlg->findChildren<QGroupBox*>())
        if (box->title() == "For Developers") developers = box;
    ASSERT_NE(developers, nullptr);
    // 20 pixels beyond the initial-settings group, unless that would show the developers' one.
    EXPECT_EQ(dlg->width(), std::min(group.right() + 1 + 20, developers->geometry().left()));
    EXPECT_LE(dlg->width(), developers->geometry().left());
    QWidget* resource = dlg->Control(Id::IDC_WRITE_RESOURCE);
    // The button starts at or beyond the window's right edge, so no part of it can be seen.
    EXPECT_GE(resource->geometry().left(), dlg->width());
    EXPECT_TRUE(resource->isEnabled());

    // Keyboard focus belongs to the active window; without this QApplication::focusWidget() could
    // be null and the key would have no target.
    dlg->activateWindow();
    dlg->Control(Id::IDC_GET_IMAGE_256)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), resource);
    // Space presses the focused button and so runs the resource write, which ends at the port
    // where nobody listens.
    QTest::keyClick(resource, Qt::Key_Space);
    EXPECT_EQ(dlg->StatusText(), "Connect Error !");  // the resource write ran

    // A plain QDialog closes on Escape and presses its default button on Return. Here neither key
    // may close the window.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(VmsetDialog, DateTimeRowFollowsTheClock) {
    // Set before the dialog opens, so each time it shows comes from the fixed clock. The row
    // writes month, day and two-digit year: 15 January 2026 becomes "01/15/26".
    vmset::CurrentLocalClock() = [] { return QDateTime(QDate(2026, 1, 15), QTime(8, 30, 5)); };
    auto dlg = Open();
    // The row may be filled by a later turn of the event loop, so the test polls for up to five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Row(*dlg, "Date/Time")->GetValue().toString() == "01/15/26 08:30:05"; },
        5000));
}

// Uses three dialogs in turn on the same settings: the first saves a profile and makes it the
// default, the second must start from it, and the third must not save a grid that fails its
// checks.
TEST_F(VmsetDialog, ProfilesSaveLoadAndComeBackAtStart) {
    const QString path = files_.filePath("site.txt");
    const uint16_t port = nobody_.port();
    // If the free port happened to equal the built-in default, finding it again after the restart
    // would prove nothing about loading.
    ASSERT_NE(port, CVMSetProfile{}.tcp_port);
    {
        auto dlg = Open(port);
        Type(*dlg, "Serial Number", "SN-PROFILE");
        // The flag tells saving from loading. For a load this returns an empty path, so only the
        // save can go through.
        dlg->pick_profile_path = [&](bool save) { return save ? path : QString(); };
        Click(*dlg, Id::IDC_SAVE_PROFILE);
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(dlg->windowTitle(),
                  "Initial Setting Software for VM Series Product [ " + path + " ]");
        EXPECT_EQ(QSettings().value("default_profile_path").toString(), path);
    }
    {
        // Built directly, because Open() would overwrite the address and port that the profile is
        // supposed to bring back.
        auto dlg = std::make_unique<CVMSETDlg>(vmset::Qzpccomm());
        EXPECT_EQ(dlg->Profile().serial_number, "SN-PROFILE");
        EXPECT_EQ(Row(*dlg, "Serial Number")->GetValue().toString(), "SN-PROFILE");
        EXPECT_EQ(dlg->Profile().tcp_port, port);
        // A profile that cannot be opened changes nothing and says nothing.
        dlg->pick_profile_path = [&](bool) { return files_.filePath("missing.txt"); };
        const QString title = dlg->windowTitle();
        Click(*dlg, Id::IDC_LOAD_PROFILE);
        EXPECT_EQ(dlg->windowTitle(), title);
        EXPECT_EQ(QSettings().value("default_profile_path").toString(), path);
        EXPECT_TRUE(messages_.shown.isEmpty());
    }
    {
        // A refused grid saves nothing.
        auto dlg = Open();
        const QString other = files_.filePath("other.txt");
        dlg->pick_profile_path = [&](bool) { return other; };
        // The bad gateway makes the full read of the grid fail, and that has to happen before the
        // target file is created.
        Type(*dlg, "Gateway", "1.2.3");
        Click(*dlg, Id::IDC_SAVE_PROFILE);
        EXPECT_FALSE(QFile::exists(other));
        EXPECT_EQ(messages_.shown, QStringList{"Invalid \"Gateway\"!"});
    }
}

// Files far larger than a profile, made sparse or a line at a time, chosen with "Load profile",
// read back after "Save profile" and named as the default at start, under an address-space cap
// far below what reading them whole takes: each is refused with the reason, the model, the
// grid, the caption and the default stay, and the dialog goes on working.
TEST_F(VmsetDialog, LargeProfilesAreRefusedAndNeverBecomeTheDefault) {
    // A small valid profile is the default from the start. Its serial number, SN-SITE, is the mark
    // that tells after each refusal whether anything of the refused file got through.
    const QString site = files_.filePath("site.txt");
    CVMSetProfile site_profile;
    site_profile.serial_number = "SN-SITE";
    site_profile.ip_address = linktest::kLocal1;
    site_profile.tcp_port = nobody_.port();
    ASSERT_EQ(site_profile.Save(site), 1);
    QSettings().setValue("default_profile_path", site);

    // Writes `head`, then grows the file to `size`: by resize() when there is nothing to repeat,
    // which makes a sparse file on common file systems, otherwise by appending `repeated` until
    // the size is reached.
    const auto made = [this](const char* name, const QByteArray& head, qint64 size,
                             const QByteArray& repeated = {}) {
        QFile f(files_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        if (repeated.isEmpty()) {
            EXPECT_TRUE(f.resize(size));
        }
        while (!repeated.isEmpty() && f.size() < size) f.write(repeated);
        return f.fileName();
    };
    // 1 GiB without a single line break, refused for its total size.
    const QString gib = made("gib.txt", {}, qint64{1} << 30);
    // Stays below the 64 KB limit at 32768 bytes, but after the 14 bytes of the first line the
    // second one runs for 32754, about twice the 16 KB allowed for a line.
    const QString long_line = made("line.txt", "MachineID = 8\n=", 32 * 1024, "x");
    // The opposite case: each line has only 24 bytes, but about 43,700 of them make 1 MiB. Taking
    // over even one would change the serial number that is checked below.
    const QString many = made("many.txt", {}, 1 << 20, "Serial Number = SN-MANY\n");
    const auto too_large = [](const QString& path) {
        return "Not loaded: \"" + path + "\" is larger than a profile can be (64 KB)!";
    };
    const auto too_long = [](const QString& path) {
        return "Not loaded: \"" + path + "\" has a line longer than a profile's can be (16 KB)!";
    };

    // 256 MiB is a quarter of the largest file, so reading that file whole could not succeed. The
    // files are made before the cap is set.
    const vmsettest::AddressSpaceCap cap(256 << 20);
    ASSERT_TRUE(cap.Set());
    {
        // Starts from the default profile, as the caption shows; that caption and that default
        // must survive each refusal below.
        auto dlg = std::make_unique<CVMSETDlg>(vmset::Qzpccomm());
        const QString title = dlg->windowTitle();
        ASSERT_EQ(title, "Initial Setting Software for VM Series Product [ " + site + " ]");
        const std::pair<QString, QString> loads[] = {
            {gib, too_large(gib)}, {long_line, too_long(long_line)}, {many, too_large(many)}};
        for (const auto& [path, refusal] : loads) {
            SCOPED_TRACE(path.toStdString());
            messages_.shown.clear();
            dlg->pick_profile_path = [&](bool) { return path; };
            Click(*dlg, Id::IDC_LOAD_PROFILE);
            EXPECT_EQ(messages_.shown, QStringList{refusal});
            EXPECT_EQ(dlg->windowTitle(), title);
            EXPECT_EQ(QSettings().value("default_profile_path").toString(), site);
            EXPECT_EQ(dlg->Profile().serial_number, "SN-SITE");
            EXPECT_EQ(Row(*dlg, "Serial Number")->GetValue().toString(), "SN-SITE");
        }

        // A profile saved with a path longer than any is written, but its read-back is refused.
        const QString saved = files_.filePath("saved.txt");
        // 20001 characters are more than the 16384 a line may have. The path is put into the model
        // and then into the grid, since saving reads the grid first.
        dlg->Profile().firmware_path = "/" + QString(20000, 'f');
        dlg->DoWriteToUI(1);
        messages_.shown.clear();
        dlg->pick_profile_path = [&](bool) { return saved; };
        Click(*dlg, Id::IDC_SAVE_PROFILE);
        // The file exists because the size is only checked when the saved profile is read back. A
        // failed read-back must not make the file the caption or the default.
        EXPECT_TRUE(QFile::exists(saved));
        EXPECT_EQ(messages_.shown, QStringList{too_long(saved)});
        EXPECT_EQ(dlg->windowTitle(), title);
        EXPECT_EQ(QSettings().value("default_profile_path").toString(), site);

        // The dialog goes on: a real profile still loads and becomes the default.
        const QString other = files_.filePath("other.txt");
        // A profile with the built-in settings, which is small enough to load.
        ASSERT_EQ(CVMSetProfile{}.Save(other), 1);
        messages_.shown.clear();
        dlg->pick_profile_path = [&](bool) { return other; };
        Click(*dlg, Id::IDC_LOAD_PROFILE);
        EXPECT_TRUE(messages_.shown.isEmpty());
        EXPECT_EQ(dlg->windowTitle(),
                  "Initial Setting Software for VM Series Product [ " + other + " ]");
        EXPECT_EQ(QSettings().value("default_profile_path").toString(), other);
    }
    // A start whose default is such a file (written by an older copy) comes up with the
    // built-in settings, says why once, and leaves the setting to the technician.
    for (const QString& path : {gib, long_line}) {
        SCOPED_TRACE(path.toStdString());
        // Set before the dialog is built, because the default profile is loaded in the
        // constructor.
        QSettings().setValue("default_profile_path", path);
        messages_.shown.clear();
        auto dlg = std::make_unique<CVMSETDlg>(vmset::Qzpccomm());
        // Exactly one message, shown during construction. The setting itself is checked last: the
        // dialog neither clears nor replaces a default it could not load.
        EXPECT_EQ(messages_.shown, QStringList{path == gib ? too_large(gib) : too_long(long_line)});
        EXPECT_EQ(dlg->windowTitle(),
                  "Initial Setting Software for VM Series Product - FOR MANUFACTURERS");
        EXPECT_EQ(dlg->Profile().serial_number, CVMSetProfile{}.serial_number);
        EXPECT_EQ(Row(*dlg, "Serial Number")->GetValue().toString(), CVMSetProfile{}.serial_number);
        EXPECT_EQ(QSettings().value("default_profile_path").toString(), path);
    }
}

// A terminal whose model fills its 32 characters and whose manufacturer fills its 22.
constexpr char kLongModel[] = "VM7000-PRO FINGERPRINT TERMINAL2";
// Exactly 22 characters, copied without a terminating zero.
constexpr char kLongMaker[] = "Velmora Security Works";

// Changes two texts of the current record and leaves the rest, such as the serial number, in
// place. The model fills bytes 8 to 39, and the serial number starts at 40, so no zero ends the
// model text: a reader has to stop at 32 characters by itself.
void PutLongTexts(fake::FakeDevice& device) {
    fake::Bytes record = device.SetupRecord();
    std::memcpy(&record[8], kLongModel, 32);
    std::memcpy(&record[104], kLongMaker, 22);
    device.SetSetupRecord(record);
}

// Value cells show the start of a long text: after a read, after the technician's edit and
// after a profile is loaded.
TEST_F(VmsetDialogTerminal, LongTextsShowTheirStart) {
    PutLongTexts(device_);
    // A line edit scrolls to keep its cursor in view, and setText() leaves the cursor at the end,
    // so a long text would show its tail. A cursor at 0 means the start is showing.
    const auto shown_from_start = [](CVMSETDlg& dlg, const char* caption, const QString& text) {
        SCOPED_TRACE(caption);
        QWidget* editor = Row(dlg, caption)->Editor();
        auto* edit = qobject_cast<QLineEdit*>(editor);
        // Some editors, such as the one with a file path, are not line edits themselves but
        // contain one.
        if (!edit) edit = editor->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), text);
        EXPECT_EQ(edit->cursorPosition(), 0);
    };
    const QString path = files_.filePath("long.txt");
    const QString image = files_.filePath("a-firmware-image-with-a-rather-long-file-name.bin");
    {
        auto dlg = Open(port_);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        Click(*dlg, Id::IDC_READ);
        ASSERT_EQ(dlg->StatusText(), "Read OK !");
        shown_from_start(*dlg, "Device Model", kLongModel);
        shown_from_start(*dlg, "Manufacturer", kLongMaker);
        Type(*dlg, "Serial Number", "SERIAL-NUMBER-TYPED-IN-FULL-0032");
        shown_from_start(*dlg, "Serial Number", "SERIAL-NUMBER-TYPED-IN-FULL-0032");
        // This row is disabled, so its value is set directly.
        Row(*dlg, "Firmware Image Path")->SetValue(image);
        shown_from_start(*dlg, "Firmware Image Path", image);
        dlg->pick_profile_path = [&](bool) { return path; };
        Click(*dlg, Id::IDC_SAVE_PROFILE);
        ASSERT_TRUE(QFile::exists(path));
    }
    // Loading a profile needs no terminal, so this dialog aims at the port where nobody listens.
    auto dlg = Open();
    dlg->pick_profile_path = [&](bool) { return path; };
    Click(*dlg, Id::IDC_LOAD_PROFILE);
    shown_from_start(*dlg, "Manufacturer", kLongMaker);
    shown_from_start(*dlg, "Firmware Image Path", image);
}

// A successful write moves the row on by one, ready for the next unit, and normalises it to upper
// case. A refused text stays as it is and nothing is sent.
TEST_F(VmsetDialogTerminal, MacWriteMovesTheRowToTheNextAddress) {
    auto dlg = Open(port_);
    struct Case {
        const char* row;
        const char* status;  // empty: refused before the lock
        const char* after;
    } const cases[] = {
        {"02-5A-3C-71-0E-FF", "MAC Write OK !", "02-5A-3C-71-0F-00"},
        {"0a-0b-0c-ff-ff-fe", "MAC Write OK !", "0A-0B-0C-FF-FF-FF"},
        {"0A-0B-0C-FF-FF-FF", "MAC Write OK !", ""},
        {"", "", ""},
        {"02:5A:3C:71:0E:FF", "", "02:5A:3C:71:0E:FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        messages_.shown.clear();
        // Set directly, so the text reaches the write unchanged and its check happens there.
        dlg->Grid()->Find("MAC Address")->SetValue(QString(c.row));
        // The fake keeps all commands it has received, so each case compares with the count before
        // its own click.
        const size_t before = device_.Received(0x0513).size();
        Click(*dlg, Id::IDC_WRITE_MAC);
        if (*c.status) {
            EXPECT_EQ(dlg->StatusText(), c.status);
            EXPECT_EQ(device_.Received(0x0513).size(), before + 1);
        } else {
            EXPECT_EQ(messages_.shown, QStringList{"Invalid \"MAC Address\"!"});
            EXPECT_EQ(device_.Received(0x0513).size(), before);
        }
        EXPECT_EQ(Row(*dlg, "MAC Address")->GetValue().toString(), c.after);
    }
    // The model takes the next address only with the next full read of the grid.
    EXPECT_EQ(dlg->Profile().mac_address, "02-5A-3C-71-0E-94");
}

// The folder is handed to the constructor, so the dialog cannot come from Open(), and the same
// aiming at the loopback port is repeated here.
TEST_F(VmsetDialogTerminal, TouchKeysComeFromTheProgramFolder) {
    QTemporaryDir folder;
    auto dlg = std::make_unique<CVMSETDlg>(vmset::Qzpccomm(), folder.path());
    dlg->Profile().ip_address = linktest::kLocal1;
    dlg->Profile().tcp_port = port_;
    dlg->DoWriteToUI(0);
    QFile keys(folder.filePath("touch_key_sense.txt"));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    // Only the first value is given; the test looks only at the first byte of what is sent.
    keys.write("0x30\n");
    keys.close();
    Click(*dlg, Id::IDC_WRITE_TOUCH_KEY_SENSE);
    EXPECT_EQ(dlg->StatusText(), "Setting Touch Key Sense OK !");
    // The file is read again at each click, so removing it between two clicks of the same dialog
    // changes what is sent.
    ASSERT_TRUE(QFile::remove(keys.fileName()));
    Click(*dlg, Id::IDC_WRITE_TOUCH_KEY_SENSE);
    const auto got = device_.Received(0x0531);
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0][0], 0x30);
    EXPECT_EQ(got[1][0], 0x12);  // the defaults once the file is gone
}

// An empty path means that the technician cancelled. The operation must then end before the lock
// and the connection: no status text and no command at the terminal.
TEST_F(VmsetDialogTerminal, UploadsAskForTheirFileFirst) {
    auto dlg = Open(port_);
    int asked = 0;
    dlg->pick_operation_file = [&](int) {
        ++asked;
        return QString();  // cancelled
    };
    Click(*dlg, Id::IDC_WRITE_RESOURCE);
    Click(*dlg, Id::IDC_ENROLL_2000);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dlg->StatusText(), "");
    EXPECT_TRUE(device_.SimpleCommands().empty());
}

// A firmware file without a recognisable mark is sent only after a question that names the file,
// its size and the terminal's version. The recorder answers No by default, so the upgrade is
// cancelled.
TEST_F(VmsetDialogTerminal, UncheckableFirmwareNeedsAYes) {
    auto dlg = Open(port_);
    device_.SetInfo(100, 0x65200001);
    QFile fw(files_.filePath("plain.bin"));
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
    // 100 equal bytes carry no mark, and their count is what the question must show as "100
    // bytes".
    fw.write(QByteArray(100, 1));
    fw.close();
    dlg->pick_operation_file = [&](int id) {
        EXPECT_EQ(id, Id::IDC_FIRMWARE_UPGRADE);
        return fw.fileName();
    };
    Click(*dlg, Id::IDC_FIRMWARE_UPGRADE);
    ASSERT_EQ(messages_.asked.size(), 1) << dlg->StatusText().toStdString();
    EXPECT_TRUE(messages_.asked[0].contains(fw.fileName()));
    EXPECT_TRUE(messages_.asked[0].contains("100 bytes"));
    EXPECT_TRUE(messages_.asked[0].contains("65200001"));
    // Nothing went to the terminal, so nothing failed: the technician cancelled.
    EXPECT_EQ(dlg->StatusText(), "Firmware Upgrade Cancelled !");
    EXPECT_EQ(media_.FirmwareLength(), 0u);
    EXPECT_TRUE(dlg->Control(Id::IDC_FIRMWARE_UPGRADE)->isEnabled());

    // A file that cannot be read is still an error.
    fw.remove();
    Click(*dlg, Id::IDC_FIRMWARE_UPGRADE);
    EXPECT_EQ(dlg->StatusText(), "Firmware Upgrade Error !");
}

// The longest the window went without turning its event loop while `run` ran: a timer of 10 ms
// fires whenever it turns.
qint64 LongestWindowGap(const std::function<void()>& run) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    const auto note = [&] {
        // Each call measures the time since the previous one and keeps the maximum. With ticks at
        // 10, 20 and 350 ms the result is 330.
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    QTimer tick;
    // The default coarse timer may shift its ticks to save wake-ups, which would blur the measured
    // gaps.
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, note);
    clock.start();
    tick.start();
    run();
    // Counts the stretch from the last tick to the end of `run`; a block at the very end would
    // otherwise go unnoticed, as no tick follows it.
    note();
    return longest;
}

// A marked firmware file of 2.5 GiB (sparse) is read a segment at a time while it is sent: the
// window answers from the first segment on, nothing of the file is held beyond a segment, and a
// terminal that refuses a segment ends the upgrade as an error.
TEST_F(VmsetDialogTerminal, ALargeMarkedFirmwareKeepsTheWindowAnswering) {
    // 5 x 2^29 is 2,684,354,560 bytes: beyond the range of a signed 32-bit length but within an
    // unsigned one, so a sign error in the length would show.
    constexpr qint64 kPayload = qint64{5} << 29;
    auto dlg = Open(port_);
    device_.SetInfo(100, 6000);
    media_.SetPieceSize(65536);
    // The refusal comes at the 40th piece. At 65536 bytes each, only 2.5 MiB of the 2.5 GiB are
    // sent, which keeps the test short.
    media_.SetFirmwareResult(40, 0);
    QFile fw(files_.filePath("large.bin"));
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
    fw.write(QByteArray::fromHex("57460060"));  // the 6000 mark
    // The four bytes of the mark come on top of the payload, and the length that the terminal is
    // told must not include them.
    ASSERT_TRUE(fw.resize(kPayload + 4));
    fw.close();
    dlg->pick_operation_file = [&](int) { return fw.fileName(); };
    const qint64 gap = LongestWindowGap([&] { Click(*dlg, Id::IDC_FIRMWARE_UPGRADE); });
    EXPECT_EQ(dlg->StatusText(), "Firmware Upgrade Error !");
    EXPECT_EQ(media_.FirmwareLength(), static_cast<uint32_t>(kPayload));
    EXPECT_EQ(media_.FirmwarePieces().size(), 40u);
    EXPECT_TRUE(messages_.shown.isEmpty());
    EXPECT_TRUE(dlg->Control(Id::IDC_FIRMWARE_UPGRADE)->isEnabled());
    // Read whole first, such a file held the window for half a minute. The bound leaves room for
    // a sanitized process on a busy machine.
    EXPECT_LT(gap, 1000);
}

// Each pixel is its column plus its row for a picture 320 wide, cut to a byte, so a shifted or
// flipped picture shows. The last pixel of 320 x 240 is 319 + 239 = 558, stored as 46.
fake::Bytes Grey(size_t size) {
    fake::Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i % 320 + i / 320);
    return b;
}

// The terminal's screen in three bands of red, green and blue, red byte first.
fake::Bytes Bands(int width, int height) {
    fake::Bytes b(size_t(width) * height * 3, 0);
    // The band number doubles as the colour index, because y * 3 / height is 0, 1 or 2. With a
    // height of 480, rows 0 to 159 are red, 160 to 319 green and 320 to 479 blue.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b[size_t(y * width + x) * 3 + size_t(y * 3 / height)] = 0xFF;
    return b;
}

// A file that cannot be opened gives an empty array, which the size checks of the callers then
// report.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads four bytes, low byte first, as bitmap headers store them. The cast to uint8_t matters:
// where char is signed, a byte such as 0xFF would otherwise fill the upper bits with ones. The
// caller makes sure that four bytes are there.
uint32_t Le32At(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
}

TEST_F(VmsetDialogTerminal, FetchedPictureIsShownAndSavedWithTheNextName) {
    auto dlg = Open(port_);
    device_.SetInfo(100, 6000);
    // 76800 bytes are 320 x 240 pixels of one byte each.
    const fake::Bytes picture = Grey(76800);
    media_.SetPicture(fake::MediaCommand::FingerImage, picture);
    CDlgImageView* view = dlg->ImageView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isVisible());
    Click(*dlg, Id::IDC_GET_IMAGE);
    EXPECT_EQ(dlg->StatusText(), "Get Image OK !");
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), "View Image");
    EXPECT_EQ(view->size(), QSize(320 + 15, 240 + 75));
    const QImage shown = view->PictureImage();
    EXPECT_EQ(shown.size(), QSize(320, 240));
    // The last pixel is compared because it is wrong as soon as the row width or the row order is.
    EXPECT_EQ(qGray(shown.pixel(319, 239)), picture.back());
    EXPECT_EQ(view->SaveButton()->geometry().center().x(), view->width() / 2);
    EXPECT_EQ(view->SaveButton()->geometry().bottom() + 1, view->height() - 40);

    QStringList proposed;
    const QString saved = files_.filePath("finger.bmp");
    // Cancels the first save and accepts the second. The proposed number moves on even after a
    // cancelled save, so the names are 0000 and then 0001.
    view->pick_save_path = [&](const QString& name) {
        proposed << name;
        return proposed.size() == 1 ? QString() : saved;  // the first dialog is cancelled
    };
    view->SaveButton()->click();
    view->SaveButton()->click();
    EXPECT_EQ(proposed, (QStringList{"image-0000.bmp", "image-0001.bmp"}));
    const QByteArray file = FileBytes(saved);
    // 1078 bytes come before the pixels: 14 for the file header, 40 for the info header and 256
    // palette entries of 4 bytes.
    ASSERT_EQ(file.size(), 1078 + 76800);
    EXPECT_EQ(Le32At(file, 2), 1078u + 76800u);
    // Offset 22 holds the bitmap's height. A negative one means that the rows run from top to
    // bottom, so the first pixel byte in the file is the first of the picture.
    EXPECT_EQ(Le32At(file, 22), static_cast<uint32_t>(-240));
    EXPECT_EQ(static_cast<uint8_t>(file[1078]), picture[0]);
}

TEST_F(VmsetDialogTerminal, ScreenImageSavedAsTwentyFourBits) {
    auto dlg = Open(port_);
    device_.SetInfo(100, 0x65000001);
    // 272 x 480 pixels of three bytes are 391680 bytes. A row takes 816 bytes, a multiple of 4, so
    // the bitmap needs no row padding.
    media_.SetScreenImage(Bands(272, 480));
    Click(*dlg, Id::IDC_GET_SCREEN_IMAGE);
    EXPECT_EQ(dlg->StatusText(), "Get LCD Image OK !");
    CDlgImageView* view = dlg->ImageView();
    EXPECT_EQ(view->size(), QSize(272 + 15, 480 + 75));
    // Red stays red once the bytes are blue first.
    EXPECT_EQ(view->PictureImage().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(view->PictureImage().pixel(271, 479), qRgb(0, 0, 255));
    const QString saved = files_.filePath("screen.bmp");
    view->pick_save_path = [&](const QString&) { return saved; };
    view->SaveButton()->click();
    const QByteArray file = FileBytes(saved);
    // The pixels start at 1078 here too, although a 24-bit picture does not need a palette.
    ASSERT_EQ(file.size(), 1078 + 391680);
    EXPECT_EQ(Le32At(file, 2), 1078u + 391680u);
    EXPECT_EQ(file[28], 24);
    // The first pixel is pure red, stored as 00 00 FF because bitmaps put blue first.
    EXPECT_EQ(file.mid(1078, 3), QByteArray::fromHex("0000ff"));

    // With this version reported by the terminal the same request has to end as an error, in the
    // same dialog that has just succeeded.
    device_.SetInfo(100, 0x65200001);
    Click(*dlg, Id::IDC_GET_SCREEN_IMAGE);
    EXPECT_EQ(dlg->StatusText(), "Get LCD Image Error !");
}

TEST_F(VmsetDialogTerminal, TriggerBoxShowsTheTerminalsStateAfterTheClick) {
    auto dlg = Open(port_);
    auto* box = static_cast<QCheckBox*>(dlg->Control(Id::IDC_GET_IMAGE_TRIGGER));
    struct Case {
        uint32_t terminal;
        // The click itself flips the box, so the order matters: the repeated 3 would leave it
        // unchecked, and the first 0 would leave it checked, if the terminal's answer did not have
        // the last word.
        bool checked;
    } const cases[] = {{0, false}, {3, true}, {3, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        media_.SetImageTrigger(c.terminal);
        Click(*dlg, Id::IDC_GET_IMAGE_TRIGGER);
        EXPECT_EQ(dlg->StatusText(), "Get Image Trigger OK !");
        EXPECT_EQ(box->isChecked(), c.checked);
    }
    // The next finger image carries the terminal's state.
    Click(*dlg, Id::IDC_GET_IMAGE_256);
    EXPECT_EQ(dlg->StatusText(), "Get Image(256) OK !");
    // 99 is a start value that the command is not expected to carry, so a missing command fails
    // too. The loop keeps the parameter of the last 0x050A command.
    uint16_t p16 = 99;
    for (const fake::Event& e : terminal_.Events())
        if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x050A) p16 = e.cmd.p16;
    EXPECT_EQ(p16, 0);
}

// Answers each echo request at once with a preset reply and notes the address, so no real ICMP
// packet is sent.
class ScriptedEchoer : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view, int) override {
        addresses.push_back(address);
        return reply;
    }
    int32_t reply = platform::kEchoSuccess;
    std::vector<uint32_t> addresses;
};

// Screen capture here is a ping to the address in the row. It uses no connection to the terminal,
// and its status depends only on the reply.
TEST_F(VmsetDialogTerminal, CapturePingsTheAddressRowWithoutAConnection) {
    auto dlg = Open(port_);
    ScriptedEchoer echo;
    // The dialog gets a plain pointer, so the object has to exist for as long as the button can be
    // clicked.
    dlg->icmp_echoer = &echo;
    struct Case {
        const char* name;
        int32_t reply;
        const char* status;
    } const cases[] = {
        {"answered", platform::kEchoSuccess, "Capture Current Screen Succeeded !"},
        {"timed out", platform::kEchoTimedOut, "Capture Current Screen Failed !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        echo.reply = c.reply;
        Click(*dlg, Id::IDC_CAPTURE_SCREEN);
        EXPECT_EQ(dlg->StatusText(), c.status);
        EXPECT_TRUE(dlg->Control(Id::IDC_CAPTURE_SCREEN)->isEnabled());
    }
    EXPECT_EQ(echo.addresses, (std::vector<uint32_t>{linktest::kLocal1, linktest::kLocal1}));
    // The fake terminal was listening all the time, so a connection attempt would have been
    // recorded.
    EXPECT_EQ(linktest::Count(terminal_.Events(), fake::Event::Connected), 0u);
    // In serial mode the address row is not checked: a text that is no address fails.
    Row(*dlg, "Communication Mode")->SetValue("Serial");
    Row(*dlg, "IP Address")->SetValue("not an address");
    Click(*dlg, Id::IDC_CAPTURE_SCREEN);
    EXPECT_EQ(dlg->StatusText(), "Capture Current Screen Failed !");
    // Still the two addresses from the table: a text that is no address must fail before anything
    // is pinged.
    EXPECT_EQ(echo.addresses.size(), 2u);
}

TEST_F(VmsetDialogTerminal, SplashBitmapErrorsShowTheirMessage) {
    auto dlg = Open(port_);
    device_.SetInfo(100, 6000);
    QFile bmp(files_.filePath("logo.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
    // 60 bytes without a bitmap header. The file can be opened and read, so only the format check
    // can refuse it.
    bmp.write(QByteArray(60, 'x'));
    bmp.close();
    dlg->pick_operation_file = [&](int id) {
        EXPECT_EQ(id, Id::IDC_WRITE_SPLASH);
        return bmp.fileName();
    };
    Click(*dlg, Id::IDC_WRITE_SPLASH);
    // Here a message box explains the reason in addition to the error status, and no piece of the
    // picture may have been sent.
    EXPECT_EQ(messages_.shown, QStringList{"Incorrect Bitmap format. Make sure that file is a "
                                           "correct bitmap file."});
    EXPECT_EQ(dlg->StatusText(), "Splash Upgrade Error !");
    EXPECT_TRUE(media_.SplashPieces().empty());
}

// At the dialog's own size every caption shows whole ("Communication Password (New)",
// "Increase MAC Address" beside its check box), however the fonts come out.
TEST_F(VmsetDialog, GridCaptionsShowWhole) {
    auto dlg = Open();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    CMFCPropertyGridCtrlCustom* grid = dlg->Grid();
    // The second font is set while the dialog is open, so the caption column has to follow the new
    // width and not just fit at the start.
    for (const QFont& font : {grid->font(), QFont("Liberation Sans", 11)}) {
        grid->setFont(font);
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.font = grid->font();
        option.features = QStyleOptionViewItem::HasDisplay;
        for (CustomProperties::GridProperty* row : grid->Rows()) {
            SCOPED_TRACE(row->Caption().toStdString());
            const QModelIndex index = grid->indexFromItem(row->Item(), 0);
            ASSERT_EQ(index.data().toString(), row->Caption());
            // Rows with a check box draw it in the caption column, which leaves less room for the
            // text. The width of the box and its spacing are therefore added to what the caption
            // needs.
            const bool checkable = index.data(Qt::CheckStateRole).isValid();
            const int check = checkable
                                  ? grid->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                        grid->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing)
                                  : 0;
            const int needed = QFontMetrics(grid->font()).horizontalAdvance(row->Caption()) + check;
            EXPECT_GE(grid->visualRect(index).width(), needed);
        }
    }
    // Saves a picture of the grid only when the variable is set; the dialog's own font is put back
    // first, as the loop left the last test font in place.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        grid->setFont(dlg->font());
        QTest::qWait(100);
        dlg->grab().save(shots + "/vmset_grid.png");
    }
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, saves "View Image" with a fetched
// screen picture there as a PNG file.
TEST_F(VmsetDialogTerminal, ImageViewScreenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    // Reported as skipped, not passed, when no folder is named.
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    auto dlg = Open(port_);
    device_.SetInfo(100, 0x65000001);
    media_.SetScreenImage(Bands(272, 480));
    dlg->show();
    Click(*dlg, Id::IDC_GET_SCREEN_IMAGE);
    ASSERT_EQ(dlg->StatusText(), "Get LCD Image OK !");
    // The view is a window of its own, so its exposure is awaited separately from the dialog's.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->ImageView()));
    QTest::qWait(300);
    ASSERT_TRUE(dlg->ImageView()->grab().save(folder + "/vmset_view_image.png"));
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder (and a display, e.g. under xvfb-run),
// saves the dialog after a read from the fake terminal (its model and maker at full length)
// there as a PNG file.
TEST_F(VmsetDialogTerminal, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    // Has to come before the click on Read, since the record is served as it stands at that
    // moment.
    PutLongTexts(device_);
    auto dlg = Open(port_);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    Click(*dlg, Id::IDC_READ);
    ASSERT_EQ(dlg->StatusText(), "Read OK !");
    QTest::qWait(300);
    ASSERT_TRUE(dlg->grab().save(folder + "/vmset_after_read.png"));
}

TEST(VmsetSingleInstance, SecondStartRaisesTheFirst) {
    // The process id keeps the name apart from other test runs on the same machine, which would
    // otherwise claim it from each other.
    const QString name = QStringLiteral("vmset-test-%1").arg(QCoreApplication::applicationPid());
    int raised = 0;
    vmset::SingleInstance first(name);
    // The first claim succeeds and its callback is run whenever a later copy starts.
    ASSERT_TRUE(first.Claim([&] { ++raised; }));
    vmset::SingleInstance second(name);
    EXPECT_FALSE(second.Claim([] { FAIL() << "a second copy serves no one"; }));
    // The notice from the second copy arrives through the event loop, so the test keeps the loop
    // turning until the callback has run or ten seconds have passed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 10000));
}

}  // namespace
