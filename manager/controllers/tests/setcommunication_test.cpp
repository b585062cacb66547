// The controller list form and its row editors, headless, on SQLite and PostgreSQL, with the
// controllers of the list connected to fake terminals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "config/mod_mousewheel.h"
#include "config/mod_pingtest.h"
#include "config/mod_setup.h"
#include "config/secret_store.h"
#include "config/setup_config.h"
#include "controllers/f_serialedit.h"
#include "controllers/f_setcommunication.h"
#include "controllers/f_tcpipedit.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "testing/database_backends.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace {

using managertest::Backend;
using managertest::BackendName;
using Row = QStringList;

// The two cautions differ because a TCP/IP row needs both an ID and an address of its own, while
// serial rows may share a port, so that only a repeated ID is refused.
const QString kTcpCaution = "Caution:  ID and IP Address must be unique Number";
const QString kSerialCaution = "Caution: ID must be unique Number";

// Runs the tests on both databases through the Backend parameter. SetUp leaves a program folder,
// fresh tables and TCP/IP as the type in force; a test then fills site::Controllers(), opens the
// form over it, and reads the result from the grid, the recorded message boxes, the ended counter
// or the stored table.
class CommunicationForm : public managertest::ProgramFolderTest,
                          public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SystemSetup");
        SetupConfig& c = ::Setup();
        c.ISCommTypeTcpIp = 1;
        // Differs from the "0" that Fill gives its rows, so a password filled in from this default
        // can be told from a loaded one.
        c.DefaultPassword = "7";
        // Skips before the database is connected or the echoer replaced; googletest still calls
        // TearDown after a skip or a failure here, so TearDown has to cope with a half-done SetUp.
        if (GetParam() == Backend::Postgres && !managertest::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(managertest::ConnectWithFreshTables(GetParam(), dir.path(),
                                                        {"SetupTcpip", "SetupSerial"}));
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
    }
    void TearDown() override {
        // The form goes first, while the connections, the database and the controller table it
        // works on are still there.
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
        // previousEcho is still null when SetUp stopped before replacing the echoer; then there is
        // nothing to put back. Otherwise it must be put back here, because echo dies with the
        // fixture.
        if (previousEcho) Mod_PingTest::SetIcmpEchoer(previousEcho);
        Mod_Database::fnc_DBClose();
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }

    void Exec(const QString& sql) {
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // The rows of the database table, reopened when the form has closed it.
    std::vector<Row> Stored(const char* table = "SetupTcpip") {
        if (!Mod_Database::IsOpen()) {
            EXPECT_TRUE(Mod_Database::fnc_DBConnect());
        }
        // The columns come in the order of the grid's, six for TCP/IP and three for serial, so a
        // stored row can be compared directly with GridRow.
        const bool tcpip = QLatin1String(table) == QLatin1String("SetupTcpip");
        std::vector<Row> rows;
        QSqlQuery q(Mod_Database::MainConnection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ControllerName, ID, %1 FROM %2 ORDER BY RowOrder")
                               .arg(tcpip ? "Address, Port, Password, Fire" : "Port", table)));
        while (q.next()) {
            Row r;
            for (int i = 0; i < (tcpip ? 6 : 3); ++i) r << q.value(i).toString();
            rows.push_back(r);
        }
        return rows;
    }
    // Rows k = 1..n in the table in memory: "Door k", ID 100 + k, 10.0.(k / 200).(k % 200).
    static void Fill(int n) {
        // Writes entries 1 to n and leaves those above n as they were; after Fill(400), Fill(5)
        // lowers the count to 5 but does not blank entry 6.
        site::ControllerTable& t = site::Controllers();
        t.ControllerCount = static_cast<int16_t>(n);
        for (int k = 1; k <= n; ++k) {
            t.ControllerName[k] = QStringLiteral("Door %1").arg(k);
            t.ID[k] = QString::number(100 + k);
            t.Address[k] = QStringLiteral("10.0.%1.%2").arg(k / 200).arg(k % 200);
            t.Port[k] = "5005";
            t.Password[k] = "0";
            t.Fire[k] = "0";
            // Cycles through ports 1 to 30: k = 1 gives 2, k = 29 gives 30 and k = 30 gives 1.
            t.SerialPort[k] = QString::number(1 + k % 30);
        }
    }
    // The previous form is destroyed once the new one is built, so references from an earlier Open
    // dangle. ended is not reset here: it counts over all the forms a test opens.
    F_SetCommunication& Open() {
        form = std::make_unique<F_SetCommunication>([this] { ++ended; });
        return *form;
    }
    // row counts from 1, as the form numbers its rows, while the table widget counts from 0.
    // Column 0 holds the row number and is left out. A cell without an item reads as an empty
    // string, the same as a blank one.
    static Row GridRow(QTableWidget* grid, int row, int columns = 6) {
        Row r;
        for (int c = 1; c <= columns; ++c) {
            QTableWidgetItem* item = grid->item(row - 1, c);
            r << (item ? item->text() : QString());
        }
        return r;
    }
    // Index 0 of the boxes is not touched. value() gives an empty string past the end of a short
    // list, so boxes without a value are cleared.
    static void Type(const std::array<QLineEdit*, 7>& boxes, const Row& values) {
        for (int c = 1; c <= 6; ++c) boxes[c]->setText(values.value(c - 1));
    }
    static void Select(QTableWidget* grid, int row) { grid->setCurrentCell(row - 1, 1); }
    // Runs `act` on the row editor once it is shown modally.
    static void OnEditor(std::function<void(QDialog&)> act) {
        // Must be set up before the double-click: the zero timer fires inside the editor's own
        // event loop, while the double-click handler is still waiting for the dialog to close. For
        // that reason act may refer to the test's locals, and it has to close the editor, or the
        // handler would not return.
        QTimer::singleShot(0, [act] {
            auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(editor);
            act(*editor);
        });
    }
    // Finds the boxes by the object names RowEditor gives them, prefix plus 1 to n, so "txtSerial"
    // with three values fills txtSerial1 to txtSerial3.
    static void EditorType(QDialog& editor, const char* prefix, const Row& values) {
        for (int c = 1; c <= values.size(); ++c)
            editor.findChild<QLineEdit*>(QStringLiteral("%1%2").arg(prefix).arg(c))
                ->setText(values[c - 1]);
    }
    static bool SawDisconnect(const managertest::FakeController& fake) {
        return fake.terminal.WaitFor([](const std::vector<fake::Event>& events) {
            for (const auto& e : events)
                if (e.kind == fake::Event::Disconnected) return true;
            return false;
        });
    }
    QStringList Shown() const {
        QStringList texts;
        for (const auto& b : boxes.shown) texts << b.text;
        return texts;
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::unique_ptr<F_SetCommunication> form;
    int ended = 0;
};

TEST_P(CommunicationForm, BuildsTheGridOfTheTypeInForce) {
    struct Case {
        const char* name;
        int16_t tcpip;
        int stored;
        int tab, columns;
    };
    // Tab 1 and OptionType[2] stand for TCP/IP, tab 0 and OptionType[1] for serial. columns counts
    // the row number in column 0, so the data cells are one fewer: 6 and 3.
    const Case cases[] = {{"TCP/IP, empty", 1, 0, 1, 7},
                          {"TCP/IP, three rows", 1, 3, 1, 7},
                          {"serial, two rows", 0, 2, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::Setup().ISCommTypeTcpIp = c.tcpip;
        Fill(c.stored);
        F_SetCommunication& f = Open();
        EXPECT_EQ(f.windowTitle(), "Communication Setup");
        EXPECT_EQ(f.SSTab1->currentIndex(), c.tab);
        EXPECT_TRUE(f.OptionType[c.tcpip ? 2 : 1]->isChecked());
        QTableWidget* grid = c.tcpip ? f.MSHFlexGrid1 : f.MSHFlexGrid2;
        QTableWidget* other = c.tcpip ? f.MSHFlexGrid2 : f.MSHFlexGrid1;
        ASSERT_EQ(grid->rowCount(), 400);
        EXPECT_EQ(grid->columnCount(), c.columns);
        EXPECT_EQ(other->rowCount(), 0);
        EXPECT_EQ(grid->horizontalHeaderItem(c.columns - 1)->text(),
                  c.tcpip ? "Fire Group" : "Serial Port");
        EXPECT_EQ(grid->item(0, 0)->text(), "1");
        EXPECT_EQ(grid->item(399, 0)->text(), "400");
        if (c.stored) {
            EXPECT_EQ(GridRow(grid, c.stored, c.columns - 1),
                      c.tcpip ? Row({"Door 3", "103", "10.0.0.3", "5005", "0", "0"})
                              : Row({"Door 2", "102", "3"}));
        }
        EXPECT_EQ(GridRow(grid, c.stored + 1, c.columns - 1), Row(c.columns - 1, QString()));
        // Delete on an empty row does nothing.
        Select(grid, c.stored + 1);
        (c.tcpip ? f.cmdTcpDel : f.cmdSerialDel)->click();
        // Cancel is the sign that nothing was deleted: a real delete disables it.
        EXPECT_TRUE(f.cmdCancel->isEnabled());
        EXPECT_EQ(site::Controllers().ControllerCount, c.stored);
        // The other tab cannot be shown.
        f.SSTab1->setCurrentIndex(1 - c.tab);
        EXPECT_EQ(f.SSTab1->currentIndex(), c.tab);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// Leaves port, password and fire group empty, so all three have to come from the defaults, in the
// boxes as well as in the grid. With two rows in use the new one lands in row 3.
TEST_P(CommunicationForm, AddFillsTheDefaultsAndTheFirstFreeRow) {
    Fill(2);
    F_SetCommunication& f = Open();
    Type(f.txtTcpIp, {"Gate", "7", "192.168.1.20", "", "", ""});
    f.cmdTcpAdd->click();
    EXPECT_TRUE(boxes.shown.empty()) << Shown().join('|').toStdString();
    EXPECT_EQ(f.txtTcpIp[4]->text(), "5005");
    EXPECT_EQ(f.txtTcpIp[5]->text(), "7");  // DefaultPassword
    EXPECT_EQ(f.txtTcpIp[6]->text(), "0");
    EXPECT_EQ(f.txtTcpIp[1]->text(), "Gate");  // the boxes are not cleared
    EXPECT_EQ(GridRow(f.MSHFlexGrid1, 3), Row({"Gate", "7", "192.168.1.20", "5005", "7", "0"}));
    EXPECT_EQ(site::Controllers().ControllerCount, 2);  // an add changes only the grid
}

TEST_P(CommunicationForm, AFullGridTakesNoAddAndSaysNothing) {
    Fill(400);
    F_SetCommunication& f = Open();
    // The typed row is valid in itself, with an ID and an address no other row has, so the silence
    // comes from the full grid.
    Type(f.txtTcpIp, {"Extra", "900", "10.9.9.9", "5005", "1", "0"});
    f.cmdTcpAdd->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(GridRow(f.MSHFlexGrid1, 400)[0], "Door 400");
}

TEST_P(CommunicationForm, DeleteMovesTheRowsBelowUp) {
    struct Case {
        int in_use, deleted;
    };
    for (const Case c : {Case{400, 7}, Case{400, 400}, Case{5, 5}, Case{5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.in_use << " rows, delete " << c.deleted);
        Fill(c.in_use);
        F_SetCommunication& f = Open();
        Select(f.MSHFlexGrid1, c.deleted);
        f.cmdTcpDel->click();
        // Deleting row 7 of 400 has to leave "Door 8" in row 7 and "Door 400" in row 399. Deleting
        // the last row in use skips this loop, and the check of the blank row after it remains.
        for (int r = c.deleted; r < c.in_use; ++r)
            ASSERT_EQ(GridRow(f.MSHFlexGrid1, r)[0], QStringLiteral("Door %1").arg(r + 1)) << r;
        EXPECT_EQ(GridRow(f.MSHFlexGrid1, c.in_use), Row(6, QString()));
        EXPECT_EQ(GridRow(f.MSHFlexGrid1, 400), Row(6, QString()));
        // Unlike an add, a delete changes the count in memory at once, and Cancel, which would
        // have to leave the list as it was, is disabled with it.
        EXPECT_EQ(site::Controllers().ControllerCount, c.in_use - 1);
        EXPECT_FALSE(f.cmdCancel->isEnabled());
    }
}

TEST_P(CommunicationForm, TheTitleBarCloseFollowsTheCancelButton) {
    Fill(5);
    F_SetCommunication& f = Open();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    Select(f.MSHFlexGrid1, 2);
    f.cmdTcpDel->click();
    EXPECT_FALSE(f.close());  // Cancel is disabled: only OK leaves
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(ended, 0);
    f.cmdUpdate->click();
    EXPECT_EQ(ended, 1);
    const std::vector<Row> stored = Stored();
    ASSERT_EQ(stored.size(), 4u);
    // Door 2 is gone, so index 0 holds Door 1 and index i from 1 on holds Door i + 2: index 1 is
    // Door 3, index 3 is Door 5.
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i][0], QStringLiteral("Door %1").arg(i < 1 ? 1 : i + 2)) << i;
    EXPECT_EQ(site::Controllers().ControllerCount, 4);
    EXPECT_EQ(site::Controllers().ControllerName[2], "Door 3");

    // With Cancel enabled the close is a Cancel: nothing changes.
    Fill(5);
    F_SetCommunication& g = Open();
    g.show();
    EXPECT_TRUE(g.close());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(site::Controllers().ControllerCount, 5);
}

// Each refused row has one field wrong and the rest valid, so the message can be put down to that
// field, and limits are tried from both sides, as with ports 1003 and 1004. ID 0101 gets the ID
// message and not the caution: its form is refused, though its number equals that of row 1.
TEST_P(CommunicationForm, AddRefusesABadOrDuplicateRow) {
    struct Case {
        const char* name;
        Row typed;      // name, ID, address, port, password
        QString shown;  // empty: added
    };
    // Two rows in use: "Door 1" ID 101 at 10.0.0.1, "Door 2" ID 102 at 10.0.0.2.
    const Case cases[] = {
        {"ID 0", {"A", "0", "10.1.1.1", "5005", "1"}, "ID(1-900) ERROR"},
        {"ID 900", {"A", "900", "10.1.1.1", "5005", "1"}, ""},
        {"ID 901", {"A", "901", "10.1.1.1", "5005", "1"}, "ID(1-900) ERROR"},
        {"ID 12a", {"A", "12a", "10.1.1.1", "5005", "1"}, "ID(1-900) ERROR"},
        {"ID with a leading zero", {"A", "0101", "10.1.1.1", "5005", "1"}, "ID(1-900) ERROR"},
        {"duplicate ID", {"A", "102", "10.1.1.1", "5005", "1"}, kTcpCaution},
        {"IP with a leading zero", {"A", "5", "127.0.0.01", "5005", "1"}, "IP Address ERROR"},
        {"IP group 256", {"A", "5", "256.0.0.1", "5005", "1"}, "IP Address ERROR"},
        {"IP of three groups", {"A", "5", "10.0.1", "5005", "1"}, "IP Address ERROR"},
        {"duplicate IP", {"A", "5", "10.0.0.1", "5005", "1"}, kTcpCaution},
        {"port 1003", {"A", "5", "10.1.1.1", "1003", "1"}, "Port Number(1004-9999) ERROR"},
        {"port 1004", {"A", "5", "10.1.1.1", "1004", "1"}, ""},
        {"port 10000", {"A", "5", "10.1.1.1", "10000", "1"}, "Port Number(1004-9999) ERROR"},
        {"password 10000", {"A", "5", "10.1.1.1", "5005", "10000"}, "Password(0-9999) ERROR"},
        {"password 0", {"A", "5", "10.1.1.1", "5005", "0"}, ""},
        {"name with a comma", {"A,B", "5", "10.1.1.1", "5005", "1"}, "Controller Name ERROR"},
        {"no name", {"", "5", "10.1.1.1", "5005", "1"}, "Controller Name ERROR"},
        {"no ID", {"A", "", "10.1.1.1", "5005", "1"}, "ID(1-900) ERROR"},
        {"no address", {"A", "5", "", "5005", "1"}, "IP Address ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        Fill(2);
        F_SetCommunication& f = Open();
        Type(f.txtTcpIp, c.typed + Row{"1"});
        f.cmdTcpAdd->click();
        EXPECT_EQ(Shown(), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        EXPECT_EQ(GridRow(f.MSHFlexGrid1, 3)[0], c.shown.isEmpty() ? "A" : "");
    }
}

// The one stored row has ID 101 and, by Fill's formula, serial port 2. Port 2 is therefore the
// shared port that must be accepted, and ID 101 the duplicate that must be refused.
TEST_P(CommunicationForm, SerialAddRefusesABadOrDuplicateRow) {
    struct Case {
        const char* name;
        Row typed;
        QString shown;
    };
    const Case cases[] = {
        {"port 0", {"S", "5", "0"}, "Serial Port(1-30) ERROR"},
        {"port 1", {"S", "5", "1"}, ""},
        {"port 30", {"S", "5", "30"}, ""},
        {"port 31", {"S", "5", "31"}, "Serial Port(1-30) ERROR"},
        {"no port", {"S", "5", ""}, "Serial Port(1-30) ERROR"},
        {"duplicate ID", {"S", "101", "4"}, kSerialCaution},
        {"same port as another", {"S", "5", "2"}, ""},  // controllers share a line
    };
    ::Setup().ISCommTypeTcpIp = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        Fill(1);
        F_SetCommunication& f = Open();
        for (int i = 1; i <= 3; ++i) f.txtSerial[i]->setText(c.typed[i - 1]);
        f.cmdSerialAdd->click();
        EXPECT_EQ(Shown(), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        EXPECT_EQ(GridRow(f.MSHFlexGrid2, 2, 3)[0], c.shown.isEmpty() ? "S" : "");
    }
}

// The row edited is the one clicked if it is in use, otherwise the first free one: with two rows
// stored and one added, a double-click on row 250 edits row 4. The free row has to be found from
// the grid, as the added row is not yet in ControllerCount.
TEST_P(CommunicationForm, DoubleClickEditsTheClickedRowOrTheFirstFreeOne) {
    struct Case {
        const char* name;
        int clicked;
        int edited;  // after two rows stored and one added
    };
    for (const Case c : {Case{"a row in use", 2, 2}, Case{"the added row", 3, 3},
                         Case{"far below the list", 250, 4}}) {
        SCOPED_TRACE(c.name);
        Fill(2);
        F_SetCommunication& f = Open();
        Type(f.txtTcpIp, {"Added", "50", "10.5.5.5", "5005", "1", "0"});
        f.cmdTcpAdd->click();
        Select(f.MSHFlexGrid1, c.clicked);
        int loaded = 0;
        Row shown;
        OnEditor([&](QDialog& editor) {
            auto* tcp = qobject_cast<F_TcpipEdit*>(&editor);
            ASSERT_TRUE(tcp);
            loaded = tcp->EditedRow();
            shown << editor.findChild<QLineEdit*>("txtTcpIp1")->text();
            EditorType(editor, "txtTcpIp", {"Edited", "60", "10.6.6.6", "6006", "2", "1"});
            tcp->OK->click();
        });
        f.MSHFlexGrid1_DblClick();
        EXPECT_EQ(loaded, c.edited);
        EXPECT_EQ(GridRow(f.MSHFlexGrid1, c.edited),
                  Row({"Edited", "60", "10.6.6.6", "6006", "2", "1"}));
        if (c.edited != 3) {
            EXPECT_EQ(GridRow(f.MSHFlexGrid1, 3)[0], "Added");  // not overwritten
        }
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// A row's own ID and address must not count as duplicates of themselves, which the first case
// checks; in the others OK has to leave the dialog open and the grid untouched.
TEST_P(CommunicationForm, TheEditorKeepsABadRowOutOfTheGrid) {
    struct Case {
        const char* name;
        Row typed;
        QString shown;
    };
    const Case cases[] = {
        {"the row's own values", {"Door 2", "102", "10.0.0.2", "5005", "0", "0"}, ""},
        {"another row's ID", {"Door 2", "101", "10.0.0.2", "5005", "0", "0"}, kTcpCaution},
        {"no name", {"", "102", "10.0.0.2", "5005", "0", "0"}, "Controller Name ERROR"},
        {"port out of range",
         {"Door 2", "102", "10.0.0.2", "99", "0", "0"},
         "Port Number(1004-9999) ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        Fill(3);
        F_SetCommunication& f = Open();
        Select(f.MSHFlexGrid1, 2);
        bool open_after_ok = false;
        OnEditor([&](QDialog& editor) {
            EditorType(editor, "txtTcpIp", c.typed);
            static_cast<F_TcpipEdit&>(editor).OK->click();
            open_after_ok = editor.isVisible();
            // A refused OK leaves the dialog open, and it has to be closed here for the
            // double-click handler to return.
            if (open_after_ok) static_cast<F_TcpipEdit&>(editor).Cancel->click();
        });
        f.MSHFlexGrid1_DblClick();
        EXPECT_EQ(open_after_ok, !c.shown.isEmpty());
        EXPECT_EQ(Shown(), c.shown.isEmpty() ? QStringList() : QStringList{c.shown});
        EXPECT_EQ(
            GridRow(f.MSHFlexGrid1, 2),
            c.shown.isEmpty() ? c.typed : Row({"Door 2", "102", "10.0.0.2", "5005", "0", "0"}));
    }
}

TEST_P(CommunicationForm, TheSerialEditorWritesItsThreeCells) {
    ::Setup().ISCommTypeTcpIp = 0;
    Fill(1);
    F_SetCommunication& f = Open();
    Select(f.MSHFlexGrid2, 1);
    OnEditor([&](QDialog& editor) {
        EXPECT_EQ(editor.windowTitle(), "Serial Select Controller");
        EditorType(editor, "txtSerial", {"Line", "9", "12"});
        static_cast<F_SerialEdit&>(editor).OK->click();
    });
    f.MSHFlexGrid2_DblClick();
    EXPECT_EQ(GridRow(f.MSHFlexGrid2, 1, 3), Row({"Line", "9", "12"}));
}

TEST_P(CommunicationForm, OkWritesTheGridDisconnectsAndEndsOnce) {
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    ASSERT_TRUE(managertest::StartControllers(3, 60, 0, "Door", fakes));
    for (int k = 1; k <= 3; ++k) site::Controllers().Port[k] = "5005";  // connected already
    switches::PollingEnabled() = 1;
    F_SetCommunication& f = Open();
    Select(f.MSHFlexGrid1, 2);
    f.cmdTcpDel->click();
    Type(f.txtTcpIp, {"Gate", "9", "10.0.0.9", "", "", ""});
    f.cmdTcpAdd->click();
    // Read before OK, as the expected content of the table. Rows 1 to 3 are now Door 1, Door 3 and
    // Gate.
    const std::vector<Row> grid = {GridRow(f.MSHFlexGrid1, 1), GridRow(f.MSHFlexGrid1, 2),
                                   GridRow(f.MSHFlexGrid1, 3)};
    f.cmdUpdate->click();

    EXPECT_EQ(ended, 1);
    // Has to be checked before Stored(), which opens the database again.
    EXPECT_FALSE(Mod_Database::IsOpen());
    EXPECT_EQ(switches::PollingEnabled(), 0);
    for (const auto& fake : fakes) EXPECT_TRUE(SawDisconnect(*fake));
    EXPECT_EQ(grid[2], Row({"Gate", "9", "10.0.0.9", "5005", "7", "0"}));
    EXPECT_EQ(Stored(), grid);
    EXPECT_EQ(site::Controllers().ControllerCount, 3);
    EXPECT_EQ(site::Controllers().ControllerName[2], "Door 3");
    EXPECT_EQ(Mod_Setup::ReadIniSetup("COMMUNICATION", "ISCommTypeTcpIp"), "1");
    const QString stored = Mod_Setup::ReadIniSetup("COMMUNICATION", "DefaultPassword");
    EXPECT_TRUE(SecretStore::IsProtected(stored));
    EXPECT_EQ(SecretStore::Reveal(stored), "7");
    EXPECT_TRUE(boxes.shown.empty());
}

// Row 4 repeats the ID of row 2, and row 5 has a port out of range. One message and the selection
// of row 4 show that the check runs from the top, blames the later of two duplicates and stops at
// the first bad row.
TEST_P(CommunicationForm, OkSelectsTheFirstBadRowAndWritesNothing) {
    Fill(5);
    site::Controllers().ID[4] = "102";  // loaded from an older table: a duplicate ID
    site::Controllers().Port[5] = "80";
    Exec(
        "INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, Password, Fire) "
        "VALUES (1, 'Old', '1', '10.0.0.1', '5005', '0', '0')");
    F_SetCommunication& f = Open();
    f.cmdUpdate->click();
    EXPECT_EQ(Shown(), QStringList{kTcpCaution});
    EXPECT_EQ(f.MSHFlexGrid1->currentRow() + 1, 4);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(Mod_Database::IsOpen());
    EXPECT_EQ(Stored(), std::vector<Row>({{"Old", "1", "10.0.0.1", "5005", "0", "0"}}));
    EXPECT_FALSE(QFile::exists(Mod_Setup::SetupFilePath()));
}

// A trigger refuses Door 3 alone, so the write fails part of the way through a list of four. The
// old row has to survive and Door 1 and Door 2 must not remain, so the replacement has to be all
// or nothing.
TEST_P(CommunicationForm, AFailedInsertKeepsTheOldRows) {
    Exec(
        "INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, Password, Fire) "
        "VALUES (1, 'Old', '1', '10.0.0.1', '5005', '0', '0')");
    if (GetParam() == Backend::Sqlite) {
        Exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON SetupTcpip WHEN NEW.ControllerName = 'Door 3' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else {
        Exec(
            "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.ControllerName "
            "= "
            "'Door 3' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ "
            "LANGUAGE plpgsql");
        Exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON SetupTcpip FOR EACH ROW EXECUTE FUNCTION "
            "refuse()");
    }
    Fill(4);
    F_SetCommunication& f = Open();
    f.cmdUpdate->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(
        "[ERROR] Write Controller Information Database Error message:"))
        << boxes.shown[0].text.toStdString();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Stored(), std::vector<Row>({{"Old", "1", "10.0.0.1", "5005", "0", "0"}}));
    if (GetParam() == Backend::Postgres) {
        // Stored() above has left the connection open, which Exec needs. The trigger goes before
        // the function because PostgreSQL does not drop a function that a trigger still uses.
        Exec("DROP TRIGGER refuse ON SetupTcpip");
        Exec("DROP FUNCTION refuse()");
    }
}

TEST_P(CommunicationForm, TheTypeSwitchAsksAndEndsOnYes) {
    struct Case {
        const char* name;
        MsgAnswer answer;
    };
    // No has to come first: ended and Setup.INI carry over from one round to the next, and the
    // checks below expect 0 and an empty value for No.
    for (const Case c : {Case{"No", MsgAnswer::No}, Case{"Yes", MsgAnswer::Yes}}) {
        SCOPED_TRACE(c.name);
        if (!Mod_Database::IsOpen()) {
            ASSERT_TRUE(Mod_Database::fnc_DBConnect());
        }
        boxes.shown.clear();
        boxes.answer = c.answer;
        ::Setup().ISCommTypeTcpIp = 1;
        std::vector<std::unique_ptr<managertest::FakeController>> fakes;
        ASSERT_TRUE(managertest::StartControllers(2, 70, 0, "Door", fakes));
        F_SetCommunication& f = Open();
        // An unsaved row in the grid, so that the empty table further down proves a type switch
        // does not save it.
        Type(f.txtTcpIp, {"Gate", "9", "10.0.0.9", "", "", ""});
        f.cmdTcpAdd->click();
        f.OptionType[1]->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Change Communication Type ?");
        EXPECT_EQ(boxes.shown[0].title, "CONFIRM");
        EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
        const bool yes = c.answer == MsgAnswer::Yes;
        EXPECT_EQ(ended, yes ? 1 : 0);
        EXPECT_EQ(::Setup().ISCommTypeTcpIp, yes ? 0 : 1);
        EXPECT_EQ(f.OptionType[2]->isChecked(), !yes);
        EXPECT_EQ(f.SSTab1->currentIndex(), 1);
        EXPECT_EQ(Mod_Database::IsOpen(), !yes);
        EXPECT_EQ(Mod_Setup::ReadIniSetup("COMMUNICATION", "ISCommTypeTcpIp"), yes ? "0" : "");
        EXPECT_TRUE(Stored().empty());  // the grids are not saved
        for (const auto& fake : fakes) {
            if (yes) {
                EXPECT_TRUE(SawDisconnect(*fake));
            }
        }
        // fakes ends with this round, so the form and the connections to them are taken down
        // first.
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
    }
}

// One notch down over the grid's middle, as the window system would deliver it.
void WheelDown(QTableWidget* grid) {
    // A table gets its wheel events through the viewport, so the event is sent there and not to
    // the grid itself. A vertical angle of -120 is one notch towards the user.
    QWidget* target = grid->viewport();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    QApplication::processEvents();
}

TEST_P(CommunicationForm, TheGridPagesWithTheWheelOnlyWhileItHasTheFocus) {
    Fill(3);
    F_SetCommunication& f = Open();
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTableWidget* grid = f.MSHFlexGrid1;
    // A page is the number of rows that fit, but at least 10: a viewport of 300 pixels with rows
    // of 20 gives 15, one of 150 pixels with rows of 30 gives 10.
    const int page = std::max(grid->viewport()->height() / grid->rowHeight(0), 10);

    grid->setFocus();
    EXPECT_TRUE(Mod_MouseWheel::IsHookedForm(&f));
    WheelDown(grid);
    EXPECT_EQ(grid->rowAt(0), page);

    // Away from the grid, the wheel scrolls Qt's few rows again.
    f.txtTcpIp[1]->setFocus();
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(&f));
    WheelDown(grid);
    // Still paging would put row 2 * page at the top, so a position between the two shows a
    // smaller step.
    EXPECT_GT(grid->rowAt(0), page);
    EXPECT_LT(grid->rowAt(0), 2 * page);

    // Closing the form gives the wheel back, as does destroying it.
    grid->setFocus();
    EXPECT_TRUE(Mod_MouseWheel::IsHookedForm(&f));
    f.reject();
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(&f));
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    grid->setFocus();
    ASSERT_TRUE(Mod_MouseWheel::IsHookedForm(&f));
    // Kept as a bare address: after the reset it points to no object and serves to ask whether the
    // hook was let go.
    const QObject* gone = form.get();
    form.reset();
    EXPECT_FALSE(Mod_MouseWheel::IsHookedForm(gone));
}

// Makes two runs of each test of the fixture; googletest collects the TEST_P bodies at start-up,
// so those below this line are included.
INSTANTIATE_TEST_SUITE_P(Backends, CommunicationForm,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the form and its TCP/IP row editor as
// a site would see them, saved there as PNG files.
TEST_P(CommunicationForm, Screenshots) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty() || GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    Fill(6);
    F_SetCommunication& f = Open();
    Type(f.txtTcpIp, {"Lobby", "12", "192.168.10.12", "", "", ""});
    f.show();
    QTest::qWait(200);
    ASSERT_TRUE(f.grab().save(folder + "/setcommunication.png"));
    Select(f.MSHFlexGrid1, 3);
    bool saved = false;
    OnEditor([&](QDialog& editor) {
        QTest::qWait(200);
        saved = editor.grab().save(folder + "/tcpipedit.png");
        editor.reject();
    });
    f.MSHFlexGrid1_DblClick();
    // Checked here, since saved stays false when the editor did not appear and a failed ASSERT
    // inside the callback would leave just the callback.
    EXPECT_TRUE(saved);
}

}  // namespace
