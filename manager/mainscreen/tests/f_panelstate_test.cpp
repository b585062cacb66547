// The state panel, headless, against fake terminals and a fake ping layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <map>

#include "config/mod_languagetable.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "mainscreen/f_panelstate.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "testing/program_state_reset.h"

namespace {

// Addresses that answer a ping; others stay silent.
class FakeEcho : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view, int) override {
        // Being in the map is what counts, not the bool stored there: an address mapped to false
        // would answer too.
        return answering.count(address) ? platform::kEchoSuccess : platform::kEchoTimedOut;
    }
    std::map<uint32_t, bool> answering;
};

struct Terminal {
    // The 7 is the password this terminal accepts: the tests give their controllers "7" to be let
    // in and "8" to be refused.
    Terminal(int id, const char* address) : terminal(fake::Options{static_cast<uint16_t>(id), 7}) {
        port = terminal.Listen(address);
    }
    fake::FakeTerminal terminal;
    uint16_t port;
};

// Whether row's Connection cell draws its text whole: as the same cell draws it in a column
// wider than any text needs.
bool ShownWhole(QTableWidget& grid, int row) {
    const QModelIndex index = grid.model()->index(row - 1, 5);
    const int width = grid.columnWidth(5);
    // Measured before the column is widened, so that both pictures are cut to the same size and
    // can be compared pixel by pixel.
    const int inside = grid.visualRect(index).width();  // the grid line taken off
    const auto draw = [&] {
        grid.scrollTo(index);
        // Asked again for each picture, because the scrolling and the new column width can move
        // the cell within the viewport.
        const QRect cell = grid.visualRect(index);
        return grid.viewport()->grab(QRect(cell.topLeft(), QSize(inside, cell.height()))).toImage();
    };
    const QImage as_is = draw();
    grid.setColumnWidth(5, width + 120);
    const QImage wide = draw();
    grid.setColumnWidth(5, width);
    // Two null images compare equal, so a cell that could not be grabbed must be ruled out first.
    return !as_is.isNull() && as_is == wide;
}

class PanelState : public ::testing::Test {
  protected:
    void SetUp() override {
        managertest::ResetProgramState();
        // The ping layer is shared by the whole program, so the one in place is kept for TearDown
        // to put back.
        previous = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().INTER = "0001";  // position 4: colour failed controllers
    }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        // echo dies with the fixture; left installed, it would be a dangling pointer for the next
        // test.
        Mod_PingTest::SetIcmpEchoer(previous);
    }
    // Fills slot k of the controller table, which counts from 1, and makes k the controller count.
    // Controllers must therefore be added in rising order, or the later ones fall outside the
    // count.
    void AddController(int k, int id, const QString& address, uint16_t port, const QString& pw) {
        site::ControllerTable& t = site::Controllers();
        t.ControllerCount = static_cast<int16_t>(k);
        t.ControllerName[k] = QString("Gate %1").arg(k);
        t.ID[k] = QString::number(id);
        t.Address[k] = address;
        t.Port[k] = QString::number(port);
        t.Password[k] = pw;
    }
    // The row counts from 1 like the controllers, the column from 0 like the grid. A cell without
    // an item reads as an empty string.
    static QString Cell(F_PanelState& p, int row, int column) {
        QTableWidgetItem* item = p.grid()->item(row - 1, column);
        return item ? item->text() : QString();
    }
    FakeEcho echo;
    platform::IcmpEchoer* previous = nullptr;
};

TEST_F(PanelState, ConnectsAnsweringRefusingAndSilentControllers) {
    Terminal good(31, "127.0.0.31"), refusing(32, "127.0.0.32");
    AddController(1, 31, "127.0.0.31", good.port, "7");
    AddController(2, 32, "127.0.0.32", refusing.port, "8");  // wrong password
    AddController(3, 33, "127.0.0.33", 1, "7");              // does not answer the ping
    echo.answering = {{0x7F00001F, true}, {0x7F000020, true}};
    std::map<int, QColor> cells;
    F_PanelState panel;
    panel.statusCellColour = [&](int k, QColor c) { cells[k] = c; };
    panel.show();  // the first sizing connects
    QApplication::processEvents();

    EXPECT_EQ(panel.grid()->rowCount(), 3);
    EXPECT_EQ(panel.grid()->horizontalHeaderItem(5)->text(), " Connection");
    EXPECT_EQ(Cell(panel, 1, 0), " 1");
    EXPECT_EQ(Cell(panel, 1, 1), "  Gate 1");
    EXPECT_EQ(Cell(panel, 1, 3), "  127.0.0.31");
    EXPECT_EQ(Cell(panel, 1, 5), "  OK");
    EXPECT_EQ(Cell(panel, 2, 5), "  Fail(ID or Port or Password is Wrong)");
    EXPECT_EQ(Cell(panel, 3, 5), "  Not Found (Ping Impossible)");
    const auto& s = site::Status();
    // The three outcomes by number: 0 connected, 2 reached but refused, 1 no answer to the ping.
    EXPECT_EQ(s[1].ConnectionState, 0);
    EXPECT_EQ(s[2].ConnectionState, 2);
    EXPECT_EQ(s[3].ConnectionState, 1);
    EXPECT_EQ(s[1].DoorModeValue, -1);
    EXPECT_EQ(s[3].DoorSensorValue, -1);
    // Controller 2 failed as well, yet only the silent controller 3 has its status cell coloured;
    // the refusal shows as red text in the grid, checked below.
    EXPECT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[3], QColor(255, 0, 0));
    EXPECT_EQ(panel.grid()->item(1, 5)->foreground().color(), QColor(255, 0, 0));
    EXPECT_NE(panel.grid()->item(0, 5)->foreground().color(), QColor(255, 0, 0));
    // The control elements exist for failed controllers too, not just for the connected one.
    for (int k : {1, 2, 3}) EXPECT_TRUE(device::TRV9QPC1().Exists(k));

    // It hides itself two ticks after its first sizing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 2000));
    EXPECT_EQ(panel.progress()->value(), 3);

    // A second run keeps the elements and connects again.
    device::TRV9QPC* first = device::TRV9QPC1().Element(1);
    // Closing the first connection makes the second run open a new one, which the terminal's count
    // of 2 confirms.
    Mod_TQ7000::fnc_DisconnectAll();
    panel.CheckAvailableControllers();
    // The same pointer shows that the element was reused and not made anew.
    EXPECT_EQ(device::TRV9QPC1().Element(1), first);
    EXPECT_EQ(Cell(panel, 1, 5), "  OK");
    EXPECT_EQ(good.terminal.Connections(), 2);
}

TEST_F(PanelState, ExaminationModeShowsOkForASilentController) {
    ::Setup().ExaminationMode = 1;
    AddController(1, 34, "127.0.0.34", 1, "7");
    F_PanelState panel;
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(Cell(panel, 1, 5), "  OK");
    // Only the text is made to look good in this mode: the recorded state still says that the ping
    // went unanswered.
    EXPECT_EQ(site::Status()[1].ConnectionState, 1);
}

TEST_F(PanelState, SerialPortThatDoesNotExist) {
    ::Setup().ISCommTypeTcpIp = 0;
    // Filled by hand because AddController sets a network address and port, while this case needs
    // the serial port alone.
    site::ControllerTable& t = site::Controllers();
    t.ControllerCount = 1;
    t.ID[1] = "35";
    t.SerialPort[1] = "250";  // no such device
    F_PanelState panel;
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(Cell(panel, 1, 5), "  Can 't open com port");
    // A serial controller has no network address to show, so the column holds dashes.
    EXPECT_EQ(Cell(panel, 1, 3), "  -----");
    EXPECT_EQ(site::Status()[1].FailureCount, 1);
}

TEST_F(PanelState, NoControllersAndWriteConnection) {
    F_PanelState panel;
    panel.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.grid()->rowCount(), 0);
    // With no controllers the maximum stays at 100; a QProgressBar whose range is 0 to 0 would
    // turn into a busy indicator.
    EXPECT_EQ(panel.progress()->maximum(), 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 2000));

    AddController(1, 36, "127.0.0.36", 1, "7");
    F_PanelState two;
    ::Setup().INTER = "0001000001";  // position 10: no connection at the first sizing
    two.show();
    QApplication::processEvents();
    EXPECT_EQ(Cell(two, 1, 5), "");
    two.grid()->setRowCount(1);
    // No connection pass has run on this panel, so the test supplies the row and its six items for
    // WriteConnection to fill.
    for (int c = 0; c < 6; ++c) two.grid()->setItem(0, c, new QTableWidgetItem);
    // While this flag is 1 the text is expected in red; once it is back at 0, the next write must
    // give black.
    site::Status()[1].PingErrorLogged = 1;
    two.WriteConnection(1, "Ping Error");
    EXPECT_EQ(Cell(two, 1, 5), "  Ping Error");
    EXPECT_EQ(two.grid()->item(0, 5)->foreground().color(), QColor(255, 0, 0));
    site::Status()[1].PingErrorLogged = 0;
    two.WriteConnection(1, "OK");
    EXPECT_EQ(two.grid()->item(0, 5)->foreground().color(), QColor(0, 0, 0));

    // The column shows the longest reason whole, and keeps its width for short ones.
    const int width = two.grid()->columnWidth(5);
    const QString refused = "The Password (or the machine ID) is incorrect";
    two.WriteConnection(1, refused);
    // The two leading blanks are part of what the cell draws, so they are measured too; greater,
    // not equal, leaves something for the cell's margins.
    EXPECT_GT(two.grid()->columnWidth(5),
              two.grid()->fontMetrics().horizontalAdvance("  " + refused));
    EXPECT_TRUE(ShownWhole(*two.grid(), 1));
    two.WriteConnection(1, "OK");
    // The column is not narrowed again when the short text replaces the long one.
    EXPECT_GT(two.grid()->columnWidth(5), width);
    EXPECT_EQ(Cell(two, 1, 5), "  OK");
}

// The load's own refusal, and a reason the polling pass writes while the panel is still
// connecting (here when the panel colours the silent controller's cell), in both languages.
TEST_F(PanelState, ConnectionColumnFitsReasonsWrittenDuringTheLoad) {
    const QString refused = "The Password (or the machine ID) is incorrect";
    for (const char* language : {"LANGUAGE_ENG.TXT", "LANGUAGE_KOR.TXT"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(
            Mod_LanguageTable::LoadLanguageFile(QStringLiteral(LANGUAGE_DIR "/") + language));
        // Each language runs twice: once with the load's own text left in place, once with the
        // callback overwriting it.
        for (const bool written : {false, true}) {
            SCOPED_TRACE(written ? "written during the load" : "the load's own");
            Terminal refusing(41, "127.0.0.41");
            AddController(1, 41, "127.0.0.41", refusing.port, "8");  // wrong password
            AddController(2, 42, "127.0.0.42", 1, "7");              // does not answer the ping
            echo.answering = {{0x7F000029, true}};
            F_PanelState panel;
            panel.statusCellColour = [&](int, QColor) {
                // The call comes for controller 2, after row 1 has received its refusal, so the
                // longer reason replaces a text that was already written.
                if (written) panel.WriteConnection(1, refused);
            };
            panel.show();
            QApplication::processEvents();
            EXPECT_EQ(Cell(panel, 1, 5),
                      "  " + (written ? refused : "Fail(ID or Port or Password is Wrong)"));
            EXPECT_TRUE(ShownWhole(*panel.grid(), 1));
            Mod_TQ7000::fnc_DisconnectAll();
        }
    }
}

}  // namespace
