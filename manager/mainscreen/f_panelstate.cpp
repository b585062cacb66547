/*
 * Shows one grid row per controller, makes the connections behind those rows and lets the operator
 * switch polling on and off. The constructor only builds the widgets; the first resize event runs
 * FirstSizing, which sets captions and rows, connects the controllers unless INTER 10 is on, and
 * starts the timer that hides the panel. Results go two ways: text into the grid, and state into
 * the shared site::Status(), which also decides a row's colour. Controllers count from 1 and grid
 * rows from 0, so SetCell and ColourRow take the controller number and subtract one.
 */
#include "mainscreen/f_panelstate.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "config/form_font.h"
#include "config/mod_languagetable.h"
#include "config/mod_mousewheel.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/twips.h"
#include "config/wait.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"

namespace {

using Mod_LanguageTable::Text;

// Any setting other than 1 is treated as the serial line.
bool TcpIpMode() {
    return Setup().ISCommTypeTcpIp == 1;
}

constexpr int kBaudRate = 115200;
// Counted from 0, so the last of the six columns. CheckAvailableControllers and WriteConnection
// write it as a plain 5 and have to change with it.
constexpr int kConnectionColumn = 5;

}  // namespace

F_PanelState::F_PanelState(QWidget* parent) : DeviceWindow(parent) {
    setObjectName("F_PanelState");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setFixedSize(TwipsRect(0, 0, 9780, 7830).size());
    QFont font("Arial");
    font.setPointSizeF(9.75);
    setFont(font);

    MSHFlexGrid1 = new QTableWidget(this);
    MSHFlexGrid1->setObjectName("MSHFlexGrid1");
    MSHFlexGrid1->setGeometry(TwipsRect(30, 60, 9675, 7275));
    MSHFlexGrid1->verticalHeader()->hide();
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(TwipsRect(60, 7380, 1965, 375));
    Label1->setFrameShape(QFrame::Box);
    Label1->setAlignment(Qt::AlignCenter);
    LabelType = new QLabel(this);
    LabelType->setObjectName("LabelType");
    LabelType->setGeometry(TwipsRect(2070, 7380, 1305, 345));
    LabelType->setFrameShape(QFrame::Box);
    LabelType->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(TwipsRect(3420, 7365, 2865, 375));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    cmdStart = new QPushButton("Scan ON", this);
    cmdStart->setObjectName("cmdStart");
    cmdStart->setGeometry(TwipsRect(6330, 7350, 1125, 400));
    cmdStop = new QPushButton("Scan OFF", this);
    cmdStop->setObjectName("cmdStop");
    cmdStop->setGeometry(TwipsRect(7470, 7350, 1125, 400));
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(TwipsRect(8610, 7350, 1125, 400));
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);

    connect(Timer1, &QTimer::timeout, this, &F_PanelState::Timer1_Timer);
    connect(cmdOK, &QPushButton::clicked, this, &F_PanelState::cmdOK_Click);
    connect(cmdStart, &QPushButton::clicked, this, &F_PanelState::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &F_PanelState::cmdStop_Click);
    // The grid pages with the wheel while it is in use; HookMouseWheel drops any earlier hook.
    const auto hookWheel = [this] { Mod_MouseWheel::HookMouseWheel(this, MSHFlexGrid1); };
    connect(MSHFlexGrid1, &QAbstractItemView::clicked, this, hookWheel);
    // A click is not the only way into the grid: focus can also come by keyboard or from code, so
    // that hooks the wheel too.
    connect(qApp, &QApplication::focusChanged, this, [this, hookWheel](QWidget*, QWidget* now) {
        if (now == MSHFlexGrid1) hookWheel();
    });

    // Form_Load: the scan buttons only where INTER position 2 asks for them.
    if (!InterOn(Setup(), 2)) {
        cmdStart->hide();
        cmdStop->hide();
        // OK moves to the left edge of "Scan ON" and widens over the room of the two hidden
        // buttons.
        cmdOK->setGeometry(TwipsRect(6330, 7350, 3375, 400));
    }
}

F_PanelState::~F_PanelState() {
    // The base destructor hides the panel, which moves the focus: nothing of this panel may
    // answer that any more.
    disconnect(qApp, nullptr, this, nullptr);
    // Only this panel's own hook is removed; one that another form holds by now is left in place.
    if (Mod_MouseWheel::IsHookedForm(this)) Mod_MouseWheel::UnhookMouseWheel();
}

// Qt holds back the resize event of a hidden window until it is first shown, so the connecting
// begins with the first showing and not in the constructor. The owner can set statusCellColour in
// between.
void F_PanelState::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!sized_) {
        // Set before the call, so that a resize event arriving while FirstSizing still runs does
        // not start it a second time.
        sized_ = true;
        FirstSizing();
    }
}

// The row count has to be set before CheckAvailableControllers runs, since SetCell drops rows
// outside the grid. With INTER 10 on, that pass is skipped and the rows start out empty.
void F_PanelState::FirstSizing() {
    Mod_MutiLanguage::SetLanguage_PanelState(this);
    ApplyFormFont(this);
    LabelType->setText(TcpIpMode() ? "TcpIp" : "Serial");
    const int count = site::Controllers().ControllerCount;
    MSHFlexGrid1->setRowCount(count);
    MSHFlexGrid1->setColumnCount(6);
    // In twips: together 9390 of the grid's 9675, until SetCell widens the connection column.
    const int widths[6] = {500, 2000, 500, 1800, 1200, 3390};
    const int headers[6] = {97, 194, 98, 199, 200, 88};
    QStringList titles;
    for (int c = 0; c < 6; ++c) {
        MSHFlexGrid1->setColumnWidth(c, TwipsToPixels(widths[c]));
        titles << " " + Text(headers[c]);
    }
    MSHFlexGrid1->setHorizontalHeaderLabels(titles);
    if (!InterOn(Setup(), 10)) CheckAvailableControllers();
    // A maximum of 0 would turn the bar into Qt's endless busy display, so without controllers it
    // keeps its 100.
    if (count > 0) ProgressBar1->setMaximum(count);
    // Started last, so that no tick can hide the panel while controllers are still being
    // connected.
    Timer1->start();
}

// Needs two ticks: with 8 controllers the first finds 0 below 8, fills the bar and returns, so the
// full bar stays in view for another 100 ms; the second finds 8 of 8 and hides the panel.
void F_PanelState::Timer1_Timer() {
    if (ProgressBar1->value() < ProgressBar1->maximum()) {
        ProgressBar1->setValue(ProgressBar1->maximum());
        return;
    }
    hide();
    // Inside another window's device wait the panel stays: the next tick hides it.
    if (isHidden()) Timer1->stop();
}

// Numbers outside the grid are ignored, which also covers a call before FirstSizing, when the grid
// has no rows. An item is made on the first write and reused afterwards, so it keeps its colour
// when its text changes.
void F_PanelState::SetCell(int row, int column, const QString& text) {
    if (row < 1 || row > MSHFlexGrid1->rowCount()) return;
    QTableWidgetItem* item = MSHFlexGrid1->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        MSHFlexGrid1->setItem(row - 1, column, item);
    }
    item->setText(text);
    // The connection column widens to its longest text (a refused login's reason is long); the
    // grid scrolls sideways then. The cell is measured as the grid draws it, its grid line
    // included: the text's advance alone leaves it a pixel or two short, and elided.
    if (column == kConnectionColumn) {
        const QModelIndex index = MSHFlexGrid1->model()->index(row - 1, column);
        const int need =
            MSHFlexGrid1->sizeHintForIndex(index).width() + (MSHFlexGrid1->showGrid() ? 1 : 0);
        // Only widens: a shorter text written later leaves the column as it is.
        if (need > MSHFlexGrid1->columnWidth(column)) MSHFlexGrid1->setColumnWidth(column, need);
    }
}

// Leaves the controller number in column 0 alone. A cell without an item is skipped, so the texts
// have to be written before the colour.
void F_PanelState::ColourRow(int row, QColor colour) {
    for (int c = 1; c <= 5; ++c) {
        if (QTableWidgetItem* item = MSHFlexGrid1->item(row - 1, c)) item->setForeground(colour);
    }
}

// Works through the controllers one after another. Over TCP/IP the ping goes first, so a terminal
// that does not answer costs no connect attempt. Each branch notes its outcome in the controller's
// status before the row is written, because the colour at the end of the pass is chosen from that
// status.
void F_PanelState::CheckAvailableControllers() {
    const site::ControllerTable& t = site::Controllers();
    site::ControllerStatus& status = site::Status();
    const bool exam = Setup().ExaminationMode == 1;
    // A count above kMaxControllers is cut to that limit.
    const int count = std::min<int>(t.ControllerCount, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) {
        if (switches::CloseRequested()) break;  // each connect may wait its time-out
        device::TRV9QPC1().Create(k);           // an element that already exists is kept
        const device::ControllerHandle c = device::Resolve(k);
        QString text;
        if (TcpIpMode()) {
            // Any result but 0 counts as no answer. In examination mode the text still reads "OK",
            // while the status notes the controller as unreachable all the same.
            if (Mod_PingTest::fnc_Ping(t.Address[k], 3) != 0) {
                if (statusCellColour) statusCellColour(k, QColor(255, 0, 0));
                text = exam ? "OK" : "Not Found (Ping Impossible)";
                status[k].NoteUnreachable();
            } else {
                QString address = t.Address[k];
                // Port and password are held as text; toInt gives 0 for text that is not a number.
                if (c.element->ConnectTcpip(c.machine, address, t.Port[k].toInt(),
                                            t.Password[k].toInt())) {
                    text = "OK";
                    status[k].NoteConnected();
                } else {
                    text = "Fail(ID or Port or Password is Wrong)";
                    // A terminal still booting refuses the connect: the polling pass tries it
                    // again. One that refused the login waits for the operator.
                    int32_t code = 0;
                    c.element->GetLastError(c.machine, code);
                    status[k].NoteFailedConnect(code);
                }
            }
        } else if (c.element->ConnectSerial(c.machine, t.SerialPort[k].toInt(), kBaudRate)) {
            text = "OK";
            status[k].NoteSerialOpen(true);
        } else {
            text = Mod_TQ7000::fnc_GetLastErrorText(k);
            status[k].NoteSerialOpen(false);
        }
        SetCell(k, 0, " " + QString::number(k));
        SetCell(k, 1, "  " + t.ControllerName[k]);
        SetCell(k, 2, "  " + t.ID[k]);
        SetCell(k, 3, "  " + (TcpIpMode() ? t.Address[k] : QString("-----")));
        SetCell(k, 4, "  " + (TcpIpMode() ? t.Port[k] : QString("-----")));
        status[k].ForgetDoor();
        SetCell(k, 5, "  " + text);
        if (InterOn(Setup(), 4) && status[k].ConnectionState != 0) ColourRow(k, QColor(255, 0, 0));
        Mod_GeneralFun::fnc_Delay(0);
    }
}

void F_PanelState::WriteConnection(int k, const QString& text) {
    SetCell(k, 5, "  " + text);
    // Black is set outright, since the items would otherwise keep the red of an earlier outage.
    if (InterOn(Setup(), 4))
        ColourRow(k, site::Status()[k].PingErrorLogged ? QColor(255, 0, 0) : QColor(0, 0, 0));
}

void F_PanelState::cmdOK_Click() {
    ProgressBar1->setValue(ProgressBar1->maximum());
    hide();
    // Without the stop, a tick still to come could hide the panel again after it has been
    // reopened.
    Timer1->stop();
    switches::PollingEnabled() = 1;
}

// After "Scan OFF" the panel is modal. Qt applies a changed modality only when a window is shown
// anew, hence the hide before setModal and the show after it.
void F_PanelState::cmdStart_Click() {
    switches::PollingEnabled() = 1;
    hide();
    setModal(false);
    show();
    if (InterOn(Setup(), 2)) {
        QWidget* alarm = alarmPanel ? alarmPanel() : nullptr;
        if (alarm) {
            // The panel moves sideways only beside a visible alarm panel: one at x 100 and 400
            // wide puts it at 500 plus the gap of 160 twips. The top edges are lined up even when
            // the alarm panel is hidden.
            if (alarm->isVisible()) move(alarm->x() + alarm->width() + TwipsToPixels(160), y());
            move(x(), alarm->y());
        }
    }
}

// The panel is hidden first so that exec can show it as modal. exec returns only once the panel is
// closed or hidden, so the move at the end comes after the operator has ended the pause.
void F_PanelState::cmdStop_Click() {
    switches::PollingEnabled() = 0;
    hide();
    // Polling stays off while the panel holds the screen; "Scan ON" or "OK" ends it.
    exec();
    if (QWidget* alarm = alarmPanel ? alarmPanel() : nullptr) move(x(), alarm->y());
}
