// The dialog headless: start-up, search and selection by keyboard, the detail buttons, and the
// get and set families against loopback fake terminals.
#include "zentrimdlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>

#include "ip_address_edit.h"
#include "quick_terminal.h"
#include "testing/lan_responder.h"

namespace zentrim {
namespace {

constexpr uint32_t kDefaultTarget = 0xC0A801E0;

// The dialog runs against two fakes: responder answers the LAN search and receives applied
// identities, and t serves the link for the get and set families. The dialog's hooks for targets,
// messages and questions are replaced, so searches go to loopback and no message box waits for a
// click. Tests reach the controls by number: 1001 is the child named c1001.
class ZentrimDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(t.port, 0);
        lanPort = responder.Start();
        ASSERT_NE(lanPort, 0);
        // The first terminal is the fake link terminal on loopback; the second is elsewhere.
        fake::LanIdentity first;
        first.uniqueLow = 0x0A0B0C0D;
        first.uniqueHigh = 1;
        first.machineId = 1;
        // Choosing this row aims the dialog's device object at t: address, port and machine ID 1
        // are those of the fake terminal.
        first.ip = kLoopback;
        first.mask = 0xFF000000;
        first.gateway = 0x7F0000FE;
        first.port = t.port;
        first.language = 9;
        first.serverIp = 0x0A000009;
        first.serverPort = 5060;
        first.firmware = "FW 2.31";
        // Copied from the first and changed in five fields, so the rest, such as the server
        // address, is the same for both. No fake listens at its address, 192.168.1.50.
        fake::LanIdentity second = first;
        second.uniqueLow = 0x11;
        second.machineId = 2;
        second.ip = 0xC0A80132;
        second.port = 4370;
        second.language = 1;
        responder.AddIdentity(first);
        responder.AddIdentity(second);
        dlg.lanTargets = [this] {
            return std::optional<LanTargets>(LanTargets{{kLoopback}, kLoopback, lanPort});
        };
        dlg.showMessage = [this](const QString& text) { messages << text; };
        // answer starts as false, so a question a test did not plan for is recorded and declined.
        dlg.askYesNo = [this](const QString& text) {
            questions << text;
            return answer;
        };
    }
    template <typename W = QWidget>
    W* Control(int id) {
        W* w = dlg.findChild<W*>(QString("c%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QString Edit(int id) { return Control<QLineEdit>(id)->text(); }
    void SetEdit(int id, const QString& text) { Control<QLineEdit>(id)->setText(text); }
    // The cast is unchecked, so id has to be that of an address field.
    IpAddressEdit* Ip(int id) { return static_cast<IpAddressEdit*>(Control(id)); }
    // An address that cannot be read becomes 0x12345678, which no test expects. 0 would not do
    // here, because an empty field reads as 0.0.0.0.
    uint32_t Address(int id) { return Ip(id)->Address().value_or(0x12345678); }
    void SetAddress(int id, uint32_t a) { static_cast<IpAddressEdit*>(Control(id))->SetAddress(a); }
    QComboBox* Combo(int id) { return Control<QComboBox>(id); }
    QString Status() { return Control<QLabel>(1011)->text(); }
    void Click(int id) { Control<QPushButton>(id)->click(); }
    QString Cell(int list, int row, int column) {
        QTableWidgetItem* item = Control<QTableWidget>(list)->item(row, column);
        return item ? item->text() : QString();
    }
    void SearchAndChoose(int row) {
        SetEdit(1000, "700");
        Click(1001);
        ASSERT_EQ(Status(), "Found 2 device(s).");
        auto* list = Control<QTableWidget>(1004);
        list->setFocus();
        // With no current row the first Down lands on row 0, so reaching a row takes one press
        // more than its number.
        for (int i = 0; i <= row; ++i) QTest::keyClick(list, Qt::Key_Down);
    }

    QuickTerminal t;
    fake::LanResponder responder;
    uint16_t lanPort = 0;
    CZentrimDlg dlg;
    QStringList messages;
    QStringList questions;
    bool answer = false;
};

TEST_F(ZentrimDlgTest, StartUp) {
    EXPECT_EQ(dlg.windowTitle(), "Zentrim v1.7");
    for (int id : {1009, 1013, 1016, 1018, 1017, 1021, 1023, 1028, 1027, 1001, 1002, 1003})
        EXPECT_TRUE(Control<QPushButton>(id)->isEnabled()) << id;
    EXPECT_EQ(Edit(1000), "2000");
    EXPECT_EQ(Edit(1052), "1");
    EXPECT_EQ(Address(1053), kDefaultTarget);
    EXPECT_EQ(Edit(1054), "5005");
    EXPECT_EQ(Edit(1008), "5005");
    EXPECT_EQ(Edit(1025), "3");
    EXPECT_EQ(Combo(1014)->currentIndex(), -1);
    EXPECT_EQ(Combo(1014)->count(), 5);
    EXPECT_EQ(Combo(1039)->count(), 201);
    EXPECT_EQ(Combo(1030)->itemData(6).toInt(), 6);
    EXPECT_EQ(Control<QLabel>(1012)->text(), "Selected Device : ");
    EXPECT_EQ(Status(), "");
    // The device object is aimed at the default target before anything has been searched or
    // clicked.
    EXPECT_EQ(dlg.DeviceObject().Record().IpAddress, kDefaultTarget);
}

TEST_F(ZentrimDlgTest, SearchListsAndKeyboardSelects) {
    SearchAndChoose(0);
    ASSERT_EQ(dlg.Devices().size(), 2u);
    // The two answers can arrive in either order. first is the row of the loopback terminal, found
    // by its unique ID, and 1 - first is the other.
    const int first = Cell(1004, 0, 1) == "0A0B0C0D-00000001" ? 0 : 1;
    EXPECT_EQ(Cell(1004, 0, 0), "1");
    EXPECT_EQ(Cell(1004, first, 3), "127.000.000.001");
    EXPECT_EQ(Cell(1004, first, 7), "Türkçe");  // language 9, kept as 4
    // The stored record holds 4 as well, so the language is limited when the answer is taken in,
    // not just in the cell's text.
    EXPECT_EQ(dlg.Devices()[first].Language, 4u);
    EXPECT_EQ(Cell(1004, first, 8), "010.000.000.009");
    EXPECT_EQ(Cell(1004, first, 11), "FW 2.31");
    EXPECT_EQ(Cell(1004, 1 - first, 7), "한국어");

    // The keyboard chose row 0: it is the selected device and the target.
    const auto& row0 = dlg.Devices()[0];
    EXPECT_EQ(dlg.SelectedDevice().UniqueIdLow, row0.UniqueIdLow);
    EXPECT_EQ(Edit(1052), QString::number(row0.MachineId));
    EXPECT_EQ(Address(1053), row0.IpAddress);
    EXPECT_EQ(Edit(1010), QString::number(row0.MachineId));
    // Moving the selection is enough to aim the device object; no button is pressed in between.
    EXPECT_EQ(dlg.DeviceObject().Record().IpAddress, row0.IpAddress);
    // Down again: row 1, whatever lies under the mouse pointer.
    QTest::keyClick(Control<QTableWidget>(1004), Qt::Key_Down);
    const auto& row1 = dlg.Devices()[1];
    EXPECT_EQ(dlg.SelectedDevice().UniqueIdLow, row1.UniqueIdLow);
    EXPECT_EQ(Address(1053), row1.IpAddress);
    EXPECT_EQ(Control<QLabel>(1012)->text(),
              "Selected Device : " +
                  QString::fromStdString(UniqueIdText(row1.UniqueIdLow, row1.UniqueIdHigh)));
    EXPECT_EQ(dlg.DeviceObject().Record().MachineId, row1.MachineId);
}

TEST_F(ZentrimDlgTest, ClearAndDefaults) {
    SearchAndChoose(0);
    const QString target = Edit(1052);
    Click(1002);
    EXPECT_EQ(Control<QTableWidget>(1004)->rowCount(), 0);
    EXPECT_EQ(Edit(1010), "0");
    EXPECT_EQ(Address(1042), 0u);
    EXPECT_EQ(Edit(1008), "5005");
    // Clearing empties the list, the details and the selection label but leaves the last status
    // and the target ID as they were.
    EXPECT_EQ(Status(), "Found 2 device(s).");
    EXPECT_EQ(Edit(1052), target);
    EXPECT_EQ(Control<QLabel>(1012)->text(), "Selected Device : ");

    SetEdit(1010, "77");
    Click(1013);
    EXPECT_EQ(Edit(1010), "1");
    EXPECT_EQ(Address(1042), kDefaultTarget);
    EXPECT_EQ(Address(1043), 0xFFFFFF00u);
    EXPECT_EQ(Address(1044), 0xC0A80101u);
    EXPECT_EQ(Edit(1008), "5005");
    EXPECT_EQ(Combo(1014)->currentText(), "English");
}

TEST_F(ZentrimDlgTest, ApplyChecks) {
    Click(1009);
    EXPECT_EQ(Status(), "No device is selected.");
    SearchAndChoose(1);
    struct Case {
        int field;
        const char* status;
    };
    for (const Case& c :
         {Case{1042, "Invalid IP Address."}, Case{1043, "Invalid SubnetMask Address."},
          Case{1044, "Invalid Gateway Address."}}) {
        SCOPED_TRACE(c.status);
        Click(1013);
        SetAddress(c.field, 0xFFFFFFFF);
        Click(1009);
        EXPECT_EQ(Status(), c.status);
    }
    EXPECT_EQ(responder.SetRequests(), 0u);

    // An empty address field goes as 0.0.0.0.
    Click(1013);
    static_cast<IpAddressEdit*>(Control(1044))->Octet(0)->clear();
    static_cast<IpAddressEdit*>(Control(1044))->Octet(1)->clear();
    static_cast<IpAddressEdit*>(Control(1044))->Octet(2)->clear();
    static_cast<IpAddressEdit*>(Control(1044))->Octet(3)->clear();
    SetEdit(1010, "9");
    Click(1009);
    EXPECT_EQ(Status(), "Successfully applied.");
    // Row 1 may be either terminal, so the identity that should have changed is looked up by the
    // selected unique ID.
    const uint32_t low = dlg.SelectedDevice().UniqueIdLow;
    const auto ids = responder.Identities();
    const auto it = std::find_if(ids.begin(), ids.end(),
                                 [&](const fake::LanIdentity& i) { return i.uniqueLow == low; });
    ASSERT_NE(it, ids.end());
    EXPECT_EQ(it->machineId, 9u);
    EXPECT_EQ(it->ip, kDefaultTarget);
    EXPECT_EQ(it->gateway, 0u);
    // After a successful apply the list row and the target fields follow the new identity with no
    // new search.
    EXPECT_EQ(Cell(1004, 1, 2), "9");
    EXPECT_EQ(Cell(1004, 1, 3), "192.168.001.224");
    EXPECT_EQ(Edit(1052), "9");
    EXPECT_EQ(Address(1053), kDefaultTarget);
}

TEST_F(ZentrimDlgTest, GetAndSetFamilies) {
    SearchAndChoose(0);
    if (dlg.SelectedDevice().UniqueIdLow != 0x0A0B0C0D)
        QTest::keyClick(Control<QTableWidget>(1004), Qt::Key_Down);
    ASSERT_EQ(dlg.SelectedDevice().UniqueIdLow, 0x0A0B0C0Du);

    t.settings.SetValue("Volume", "5");
    Click(1034);
    EXPECT_EQ(Status(), "Getting volume succeeded.");
    EXPECT_EQ(Combo(1033)->currentIndex(), 5);
    Combo(1033)->setCurrentIndex(2);
    Click(1035);
    EXPECT_EQ(Status(), "Setting volume succeeded.");
    EXPECT_EQ(t.settings.Value("Volume"), "2");

    // A volume the list lacks leaves no selection; a set then sends nothing.
    t.settings.SetValue("Volume", "9");
    Click(1034);
    EXPECT_EQ(Combo(1033)->currentIndex(), -1);
    // Compared again after the click: the same number of requests shows that the set stopped
    // before the link was used.
    const size_t requests = t.device.XmlRequests().size();
    Click(1035);
    EXPECT_EQ(Status(), "An error occurred while setting volume.");
    EXPECT_EQ(t.device.XmlRequests().size(), requests);

    t.settings.SetValue("Protocol", "4");
    Click(1031);
    EXPECT_EQ(Combo(1030)->currentText(), "Docucentre Smartwhere");

    // Letters in this field are read as 0, and the field then shows the value that was sent.
    for (const auto& [typed, sent] : {std::pair{"abc", "0"}, std::pair{"150", "150"}}) {
        SetEdit(1025, typed);
        Click(1048);
        EXPECT_EQ(Status(), "Setting doorOpenTime succeeded.");
        EXPECT_EQ(t.settings.Value("DoorOpenTime"), sent);
        EXPECT_EQ(Edit(1025), sent);
    }

    // The address travels as a signed 32-bit decimal: -1062731296 plus 4294967296 is 3232236000,
    // or 0xC0A801E0, which is 192.168.1.224.
    t.settings.SetValue("Server.IPAddress", "-1062731296");
    t.settings.SetValue("Server.Port", "7000");
    Click(1027);
    EXPECT_EQ(Status(), "Getting server information succeeded.");
    EXPECT_EQ(Address(1040), kDefaultTarget);
    EXPECT_EQ(Edit(1026), "7000");
    EXPECT_EQ(Cell(1004, dlg.Devices()[0].UniqueIdLow == 0x0A0B0C0D ? 0 : 1, 8), "192.168.001.224");

    // A terminal without the element: the failure text, the field as it was.
    t.settings.SetRawAnswer([](const std::string&) { return std::optional<std::string>(""); });
    SetEdit(1025, "42");
    Click(1047);
    EXPECT_EQ(Status(), "Failed while getting DoorOpenTime.");
    EXPECT_EQ(Edit(1025), "42");
    // The empty answer above was given whatever the request, so it is removed before the card
    // operations.
    t.settings.SetRawAnswer(nullptr);

    // Master cards.
    Click(1017);
    EXPECT_EQ(Status(), "Invalid card no.");
    // The largest unsigned 32-bit number; as a signed value it would come back as -1.
    SetEdit(1019, "4294967295");
    SetEdit(1020, "3");
    SetEdit(1024, "Lobby");
    Combo(1022)->setCurrentIndex(1);
    Click(1021);
    EXPECT_EQ(Status(), "AddMasterCard : Success");
    EXPECT_EQ(Cell(1015, 0, 1), "For Delete");
    EXPECT_EQ(Cell(1015, 0, 2), "Lobby");
    EXPECT_EQ(Cell(1015, 0, 3), "4294967295");
    Click(1016);
    EXPECT_EQ(Status(), "GetAllMasterCards : Success");
    // Reading all cards replaces the list: the card added before would otherwise appear twice.
    EXPECT_EQ(Control<QTableWidget>(1015)->rowCount(), 1);
    t.settings.SetPresentedCard(12, 34);
    Click(1023);
    EXPECT_EQ(Edit(1019), "12");
    EXPECT_EQ(Edit(1020), "34");
    Click(1018);
    EXPECT_EQ(Status(), "DeleteAllMasterCards : Success");
    EXPECT_EQ(Control<QTableWidget>(1015)->rowCount(), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ZentrimDlgTest, KeysNeverCloseAndCancelledWaveChangesNothing) {
    dlg.show();
    // A plain QDialog closes on Escape, and Return may press a default button; here neither key
    // may close the window.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(Control<QLineEdit>(1025), Qt::Key_Return);
    QTest::keyClick(Control<QLineEdit>(1000), Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    // An empty name is what a cancelled choice gives. The click then has to leave the status and
    // the typed 1234 alone and open no connection.
    dlg.chooseWaveFile = [] { return QString(); };
    SetEdit(1000, "1234");
    Click(1003);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(Edit(1000), "1234");
    EXPECT_EQ(t.terminal.Connections(), 0);
    dlg.close();
}

// Every address field: an octet above 255 is refused as it is typed or pasted, never kept in
// part; what the field holds is what goes to the terminal.
TEST_F(ZentrimDlgTest, OctetsAboveTwoFiftyFiveAreRefusedWhereTyped) {
    for (const int id : {1053, 1042, 1043, 1044, 1040, 1041, 1049}) {
        SCOPED_TRACE(id);
        for (int i = 0; i < 4; ++i) {
            QLineEdit* octet = Ip(id)->Octet(i);
            const struct {
                const char* typed;
                const char* kept;
            } cases[] = {{"300", "30"}, {"256", "25"}, {"999", "99"}, {"255", "255"}, {"0", "0"}};
            for (const auto& c : cases) {
                octet->clear();
                // Keys arrive one at a time: 300 is taken as 3 and 30, and the last digit is
                // refused because it would make 300.
                QTest::keyClicks(octet, c.typed);
                EXPECT_EQ(octet->text(), c.kept) << c.typed;
            }
            octet->clear();
            // insert offers the three digits in one piece, as a paste does, so they are refused
            // together and the field stays empty.
            octet->insert("444");
            EXPECT_EQ(octet->text(), "") << "pasted";
        }
    }

    SearchAndChoose(1);
    Click(1013);
    QLineEdit* last = Ip(1044)->Octet(3);
    last->clear();
    QTest::keyClicks(last, "300");
    Click(1009);
    EXPECT_EQ(Status(), "Successfully applied.");
    const uint32_t low = dlg.SelectedDevice().UniqueIdLow;
    const auto ids = responder.Identities();
    const auto it = std::find_if(ids.begin(), ids.end(),
                                 [&](const fake::LanIdentity& i) { return i.uniqueLow == low; });
    ASSERT_NE(it, ids.end());
    EXPECT_EQ(it->gateway, 0xC0A8011Eu);  // 192.168.1.30
}

// A field that cannot be read: its message once, in the reading's order, and the operation that
// would have used it (or a field after it) does not run.
TEST_F(ZentrimDlgTest, UnreadableFieldStopsTheOperationWithOneMessage) {
    SearchAndChoose(0);
    if (dlg.SelectedDevice().UniqueIdLow != 0x0A0B0C0D)
        QTest::keyClick(Control<QTableWidget>(1004), Qt::Key_Down);
    ASSERT_EQ(dlg.SelectedDevice().UniqueIdLow, 0x0A0B0C0Du);
    // Also looked at after the loop, where an unchanged 5 shows that no set got through.
    t.settings.SetValue("Volume", "5");
    // Each text lies just past a limit or is empty: 4294967296 is one above the largest unsigned
    // 32-bit number and 65536 one above the largest port.
    const struct {
        const char* what;
        int field;
        const char* text;
        int button;
        const char* message;
    } cases[] = {
        {"set volume, target ID too big", 1052, "4294967296", 1035,
         "Please enter an unsigned integer."},
        {"get volume, target port empty", 1054, "", 1034, "Please enter an unsigned integer."},
        {"set server, server port too big", 1026, "65536", 1028,
         "Please enter an integer between 0 and 65535."},
        {"set FP server, port too big", 1029, "4294967296", 1051,
         "Please enter an unsigned integer."},
        {"set door time, target ID empty", 1052, "", 1048, "Please enter an unsigned integer."},
        {"register, card number too big", 1019, "4294967296", 1021,
         "Please enter an unsigned integer."},
        {"apply, port too big", 1008, "65536", 1009,
         "Please enter an integer between 0 and 65535."},
        {"search, search time empty", 1000, "", 1001, "Please enter an unsigned integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = Edit(c.field);
        const size_t xml = t.device.XmlRequests().size();
        const size_t searches = responder.SearchRequests();
        const QString status = "untouched";
        // A marker the dialog does not write itself, so any status set by a stopped operation
        // would show.
        Control<QLabel>(1011)->setText(status);
        // The second card field is valid in each pass, so the register case can fail only on 1019.
        SetEdit(1020, "7");
        messages.clear();
        SetEdit(c.field, c.text);
        Click(c.button);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(Status(), status);
        EXPECT_EQ(t.device.XmlRequests().size(), xml);
        EXPECT_EQ(responder.SearchRequests(), searches);
        EXPECT_EQ(responder.SetRequests(), 0u);
        // The next case depends on this: two unreadable fields at once would leave open which one
        // brought the message.
        SetEdit(c.field, before);
    }
    EXPECT_TRUE(t.settings.Cards().empty());
    EXPECT_EQ(t.settings.Value("Volume"), "5");

    // Fields an operation does not use do not hold it up, and are not complained about.
    messages.clear();
    SetEdit(1054, "");
    SetEdit(1019, "0");
    SetEdit(1020, "0");
    Click(1017);
    EXPECT_EQ(Status(), "Invalid card no.");
    EXPECT_TRUE(messages.isEmpty());
}

// An operation reads and checks only the fields it uses: a bad value elsewhere neither stops it
// nor brings a message.
TEST_F(ZentrimDlgTest, AnOperationChecksOnlyTheFieldsItUses) {
    SearchAndChoose(0);
    if (dlg.SelectedDevice().UniqueIdLow != 0x0A0B0C0D)
        QTest::keyClick(Control<QTableWidget>(1004), Qt::Key_Down);
    ASSERT_EQ(dlg.SelectedDevice().UniqueIdLow, 0x0A0B0C0Du);
    // Each case spoils one field and then runs an operation that does not read it; the expected
    // status is that operation's success text.
    const struct {
        const char* what;
        int field;
        const char* text;
        int button;
        const char* status;
    } cases[] = {
        {"search with letters in the detail port", 1008, "abc", 1001, "Found 2 device(s)."},
        {"set volume with the detail port too big", 1008, "70000", 1035,
         "Setting volume succeeded."},
        {"set door time with letters in the server port", 1026, "abc", 1048,
         "Setting doorOpenTime succeeded."},
        {"set server with the FP server port empty", 1029, "", 1028,
         "Setting server information succeeded."},
        {"register a card with the target port empty", 1054, "", 1021, "AddMasterCard : Success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.button == 1001) SetEdit(1000, "700");
        SetEdit(1019, "5");
        SetEdit(1025, "7");
        messages.clear();
        const QString before = Edit(c.field);
        SetEdit(c.field, c.text);
        Click(c.button);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        EXPECT_EQ(Status(), c.status);
        // An empty field comes back as 0, since leaving it empty could stop a later operation that
        // does read it.
        SetEdit(c.field, before.isEmpty() ? "0" : before);
    }
}

// An octet above 255 that reached a field without a key press (accessibility, automation):
// every operation that reads that address refuses it, and nothing goes to a terminal.
TEST_F(ZentrimDlgTest, OctetsAboveTwoFiftyFiveAreRefusedWhereRead) {
    SearchAndChoose(0);
    if (dlg.SelectedDevice().UniqueIdLow != 0x0A0B0C0D)
        QTest::keyClick(Control<QTableWidget>(1004), Qt::Key_Down);
    ASSERT_EQ(dlg.SelectedDevice().UniqueIdLow, 0x0A0B0C0Du);
    // A non-empty name takes button 1003 past the cancelled case to the reading of the target
    // address. The file need not exist, because the operation is refused before opening it.
    dlg.chooseWaveFile = [] { return QString("/nonexistent/wave.bin"); };
    // Between them the cases put the bad octet in each of the four positions and in each of the
    // seven address fields.
    const struct {
        int field, octet, button;
    } cases[] = {
        {1042, 3, 1009}, {1043, 0, 1009}, {1044, 3, 1009}, {1040, 1, 1028}, {1041, 2, 1028},
        {1049, 3, 1051}, {1053, 3, 1034}, {1053, 0, 1048}, {1053, 2, 1003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("field %1 octet %2 button %3")
                         .arg(c.field)
                         .arg(c.octet)
                         .arg(c.button)
                         .toStdString());
        const QString was = Ip(c.field)->Octet(c.octet)->text();
        const size_t xml = t.device.XmlRequests().size();
        const int connections = t.terminal.Connections();
        Control<QLabel>(1011)->setText("untouched");
        messages.clear();
        // Unlike typed keys or insert, setText puts a text in without validation, so 300 really
        // stands in the field. Address then gives no value instead of a shortened one.
        Ip(c.field)->Octet(c.octet)->setText("300");
        EXPECT_FALSE(Ip(c.field)->Address().has_value());
        Click(c.button);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], "Please enter an integer between 0 and 255.");
        EXPECT_EQ(Status(), "untouched");
        EXPECT_EQ(responder.SetRequests(), 0u);
        EXPECT_EQ(t.device.XmlRequests().size(), xml);
        EXPECT_EQ(t.terminal.Connections(), connections);
        Ip(c.field)->Octet(c.octet)->setText(was);
    }
}

// Identities no terminal can use: a number that does not fit its field is refused, a machine ID
// outside 1-255 or port 0 is written only when the technician says so.
TEST_F(ZentrimDlgTest, IdentitiesNoTerminalCanUseAreRefusedOrAskedFor) {
    SearchAndChoose(1);
    // The range edges 1 and 255 go out unasked, while 0, 256, 99999 and port 0 each bring one
    // question. 99999 is only asked about, as the machine ID field is read as an unsigned 32-bit
    // number.
    const struct {
        const char* id;
        const char* port;
        bool asked;
    } cases[] = {
        {"0", "5005", true}, {"256", "5005", true}, {"99999", "5005", true},
        {"7", "0", true},    {"1", "5005", false},  {"255", "4370", false},
    };
    // SetRequests counts through the whole test, so this total grows with it. Four asked cases
    // send on yes alone and two unasked ones on both passes: 4 + 4 = 8 at the end.
    size_t sets = 0;
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.id) + " " + c.port + (yes ? " yes" : " no"));
            questions.clear();
            answer = yes;
            Control<QLabel>(1011)->setText("untouched");
            SetEdit(1010, c.id);
            SetEdit(1008, c.port);
            Click(1009);
            EXPECT_EQ(questions.size(), c.asked ? 1 : 0);
            const bool sent = !c.asked || yes;
            if (sent) ++sets;
            EXPECT_EQ(responder.SetRequests(), sets);
            EXPECT_EQ(Status(), sent ? "Successfully applied." : "untouched");
        }
    }
    EXPECT_TRUE(messages.isEmpty());

    // Numbers that do not fit: refused with the field's message, nothing asked or sent.
    const struct {
        int field;
        const char* text;
        int button;
        const char* message;
    } refused[] = {
        {1010, "4294967296", 1009, "Please enter an unsigned integer."},
        {1008, "99999", 1009, "Please enter an integer between 0 and 65535."},
        {1025, "99999999999", 1048, "Please enter an integer between -2147483648 and 2147483647."},
        {1025, "-2147483649", 1048, "Please enter an integer between -2147483648 and 2147483647."},
    };
    // The loop above left other values; a plain identity here makes the field under test the only
    // reason to refuse or ask.
    SetEdit(1010, "3");
    SetEdit(1008, "5005");
    const size_t xml = t.device.XmlRequests().size();
    // Field 1025 takes a signed 32-bit number, and -2147483649 is one below its lowest. A number
    // outside the range is refused, although letters in the same field are read as 0.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        messages.clear();
        questions.clear();
        const QString before = Edit(r.field);
        SetEdit(r.field, r.text);
        Click(r.button);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], r.message);
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(responder.SetRequests(), sets);
        EXPECT_EQ(t.device.XmlRequests().size(), xml);
        SetEdit(r.field, before);
    }
}

// The target address's octets sit evenly however wide its row is, every column is as wide as
// its title, and the language names draw with real glyphs (a CJK font is installed).
TEST_F(ZentrimDlgTest, LayoutKeepsOctetsEvenAndTitlesWhole) {
    // Positions and widths are settled only once the window is shown, so the test waits for it
    // before measuring.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (const int id : {1053, 1042, 1040, 1049}) {
        SCOPED_TRACE(id);
        IpAddressEdit* ip = Ip(id);
        // step is the distance between the first two octets; the other gaps must equal it. Its
        // limit of the octet's width plus 16 pixels keeps a wide row from pulling the boxes apart.
        const int step = ip->Octet(1)->x() - ip->Octet(0)->x();
        EXPECT_LE(step, ip->Octet(0)->width() + 16);
        for (int i = 2; i < 4; ++i) EXPECT_EQ(ip->Octet(i)->x() - ip->Octet(i - 1)->x(), step);
        EXPECT_EQ(ip->width(), Ip(1053)->width());
    }
    for (const int list : {1004, 1015}) {
        QHeaderView* header = Control<QTableWidget>(list)->horizontalHeader();
        for (int i = 0; i < header->count(); ++i)
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
                << Control<QTableWidget>(list)->horizontalHeaderItem(i)->text().toStdString();
    }
    for (const char* name : DeviceLanguageNames) {
        SCOPED_TRACE(name);
        QTextLayout layout(QString::fromUtf8(name), Control<QTableWidget>(1004)->font());
        // A QTextLayout has no glyphs until a line has been laid out between beginLayout and
        // endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                // Glyph index 0 is the font's sign for a character it lacks.
                EXPECT_NE(glyph, 0u)
                    << "a missing glyph in " << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        // One glyph is expected for each UTF-16 unit of the name. This also fails if the layout
        // yields no glyphs at all, when the loop above would check nothing.
        EXPECT_EQ(glyphs, QString::fromUtf8(name).size());
    }
    dlg.close();
}

// Two fields an operation uses cannot be read: one message, for the first in the reading order.
TEST_F(ZentrimDlgTest, UnreadableValueStopsTheReading) {
    SearchAndChoose(1);
    SetEdit(1008, "70000");
    SetEdit(1010, "");
    Click(1009);
    ASSERT_EQ(messages.size(), 1);
    // The machine ID is read before the port: with the order turned round, 70000 would bring the
    // message about 0 to 65535 instead.
    EXPECT_EQ(messages[0], "Please enter an unsigned integer.");
    EXPECT_EQ(responder.SetRequests(), 0u);
}

}  // namespace
}  // namespace zentrim
