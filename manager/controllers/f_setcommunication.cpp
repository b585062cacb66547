/*
 * Shows the controller list of the communication type in force, lets the user add, delete and edit
 * its rows, and saves them on OK. ListDisplay copies the controller table into the grid, edits
 * work on the grid, and DataSave copies it back once FirstBadRow finds nothing wrong. OK and a
 * confirmed change of type leave the same way: BeginEnd stops polling, disconnects and saves the
 * setup, then EndRun closes the database and calls the end-program callback.
 */
#include "controllers/f_setcommunication.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mousewheel.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "config/setup_config.h"
#include "config/twips.h"
#include "controllers/f_serialedit.h"
#include "controllers/f_tcpipedit.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/site_tables_db.h"

using controllers::CommType;
using controllers::Row;

namespace {

// Tabs count from 0 and options from 1, so the two sets of numbers must not be mixed.
constexpr int kSerialTab = 0, kTcpipTab = 1;
constexpr int kSerialOption = 1, kTcpipOption = 2;
const QString kDefaultPort = QStringLiteral("5005");

using Mod_LanguageTable::Text;

struct Column {
    int title;  // text number; 0 for the fixed "Fire Group"
    int width;  // twips
};
// Entry 0 is the row-number column, so entry c describes data column c. Each table must hold one
// entry more than DataColumns gives for its type.
const Column kTcpipGrid[] = {{97, 1000},  {194, 2500}, {98, 1500}, {199, 2000},
                             {200, 1200}, {113, 1200}, {0, 1500}};
const Column kSerialGrid[] = {{97, 1000}, {194, 2500}, {98, 1500}, {202, 2500}};

std::span<const Column> GridColumns(CommType type) {
    if (type == CommType::Tcpip) return kTcpipGrid;
    return kSerialGrid;
}

}  // namespace

F_SetCommunication::F_SetCommunication(std::function<void()> end_program, QWidget* parent)
    : DeviceWindow(parent), end_program_(std::move(end_program)) {
    setObjectName(QStringLiteral("F_SetCommunication"));
    // No control box: OK and Cancel are the only ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Frame3 = new QGroupBox(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* options = new QHBoxLayout(Frame3);
    for (int i : {kSerialOption, kTcpipOption}) {
        OptionType[i] = new QRadioButton(Frame3);
        OptionType[i]->setObjectName(QStringLiteral("OptionType_%1").arg(i));
        options->addWidget(OptionType[i]);
        // clicked comes from the user only; setChecked in code does not raise it, so restoring the
        // old option does not ask the question again.
        connect(OptionType[i], &QRadioButton::clicked, this, [this, i] { OptionType_Click(i); });
    }

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // The order of the tabs must match kSerialTab and kTcpipTab. BuildTab also sets the button and
    // grid pointers that the connections below use, so both tabs are built first.
    SSTab1->addTab(BuildTab(CommType::Serial), QString());
    SSTab1->addTab(BuildTab(CommType::Tcpip), QString());

    cmdUpdate = new QPushButton(this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Frame3);
    buttons->addStretch();
    buttons->addWidget(cmdUpdate);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
    resize(TwipsToPixels(11800), TwipsToPixels(9000));

    // Without this, Enter in one of the boxes could press a button of the dialog, such as an add
    // or a delete.
    for (QPushButton* b : {cmdTcpAdd, cmdTcpDel, cmdSerialAdd, cmdSerialDel, cmdUpdate, cmdCancel})
        b->setAutoDefault(false);
    connect(cmdTcpAdd, &QPushButton::clicked, this, [this] { Add(CommType::Tcpip); });
    connect(cmdSerialAdd, &QPushButton::clicked, this, [this] { Add(CommType::Serial); });
    connect(cmdTcpDel, &QPushButton::clicked, this, [this] { Delete(CommType::Tcpip); });
    connect(cmdSerialDel, &QPushButton::clicked, this, [this] { Delete(CommType::Serial); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(MSHFlexGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { MSHFlexGrid1_DblClick(); });
    connect(MSHFlexGrid2, &QTableWidget::cellDoubleClicked, this,
            [this] { MSHFlexGrid2_DblClick(); });

    // The TCP/IP grid pages with the wheel while it has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == MSHFlexGrid1)
            Mod_MouseWheel::HookMouseWheel(this, MSHFlexGrid1);
        else if (old == MSHFlexGrid1)
            UnhookWheel();
    });
    connect(this, &QDialog::finished, this, [this] { UnhookWheel(); });

    // The tab signal is connected only after loading, so choosing the first tab in Form_Load does
    // not run SSTab1_Click.
    Form_Load();
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { SSTab1_Click(); });
}

F_SetCommunication::~F_SetCommunication() {
    // The base destructor hides the form, which moves the focus: nothing of this form may answer
    // that any more.
    disconnect(qApp, nullptr, this, nullptr);
    UnhookWheel();
}

void F_SetCommunication::UnhookWheel() {
    // Another form may have taken the hook since; its wheel stays its own.
    if (Mod_MouseWheel::IsHookedForm(this)) Mod_MouseWheel::UnhookMouseWheel();
}

// Builds the boxes, buttons and grid of one type and stores them in that type's members. Boxes are
// stored from index 1, matching the grid's data columns, while the labels list and the layout
// count from 0.
QWidget* F_SetCommunication::BuildTab(CommType type) {
    const bool tcpip = type == CommType::Tcpip;
    auto* tab = new QWidget;
    auto* fields = new QGridLayout;
    const QStringList labels = tcpip ? QStringList{"Label3_0",    "Label1_0",      "lblIPAddress_0",
                                                   "lblPortNo_0", "lblPassword_0", "lblFire_0"}
                                     : QStringList{"Label3_1", "Label1_1", "lblIPAddress_1"};
    const std::span<const Column> columns = GridColumns(type);
    for (int c = 1; c <= controllers::DataColumns(type); ++c) {
        auto* label = new QLabel(tab);
        label->setObjectName(labels[c - 1]);
        auto* box = new QLineEdit(tab);
        // As wide as the box's column below, so that a whole address shows.
        box->setMinimumWidth(TwipsToPixels(columns[c].width) - 10);
        box->setObjectName(QStringLiteral("%1%2").arg(tcpip ? "txtTcpIp" : "txtSerial").arg(c));
        fields->addWidget(label, 0, c - 1);
        fields->addWidget(box, 1, c - 1);
        (tcpip ? txtTcpIp[c] : txtSerial[c]) = box;
    }
    auto* add = new QPushButton(tab);
    auto* del = new QPushButton(tab);
    add->setObjectName(tcpip ? QStringLiteral("cmdTcpAdd") : QStringLiteral("cmdSerialAdd"));
    del->setObjectName(tcpip ? QStringLiteral("cmdTcpDel") : QStringLiteral("cmdSerialDel"));
    fields->addWidget(add, 1, controllers::DataColumns(type));
    fields->addWidget(del, 1, controllers::DataColumns(type) + 1);
    (tcpip ? cmdTcpAdd : cmdSerialAdd) = add;
    (tcpip ? cmdTcpDel : cmdSerialDel) = del;

    auto* caution = new QLabel(controllers::CautionText(type), tab);
    caution->setObjectName(tcpip ? QStringLiteral("lblCaution_0") : QStringLiteral("lblCaution_1"));
    auto* grid = new QTableWidget(tab);
    grid->setObjectName(tcpip ? QStringLiteral("MSHFlexGrid1") : QStringLiteral("MSHFlexGrid2"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setVisible(false);
    (tcpip ? MSHFlexGrid1 : MSHFlexGrid2) = grid;

    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(fields);
    layout->addWidget(caution);
    if (tcpip) {
        // This label's text is set here because, like its grid column, it has no text number.
        tab->findChild<QLabel*>(QStringLiteral("lblFire_0"))->setText(QStringLiteral("Fire Group"));
        auto* defaults = new QLabel(
            QStringLiteral("Caution: an empty Port Number becomes %1, an empty Password %2")
                .arg(kDefaultPort, Setup().DefaultPassword),
            tab);
        defaults->setObjectName(QStringLiteral("lblDefaults"));
        layout->addWidget(defaults);
    }
    layout->addWidget(grid);
    return tab;
}

void F_SetCommunication::Form_Load() {
    Mod_MutiLanguage::SetLanguage_SetCommunication(this);
    ApplyFormFont(this);
    const bool tcpip = Setup().ISCommTypeTcpIp != 0;
    OptionType[tcpip ? kTcpipOption : kSerialOption]->setChecked(true);
    SSTab1->setCurrentIndex(tcpip ? kTcpipTab : kSerialTab);
    ListDisplay();
}

// The type comes from the setup, not from the tab or option shown, so a click on the other option
// changes nothing until it is confirmed.
CommType F_SetCommunication::TypeInForce() const {
    return Setup().ISCommTypeTcpIp != 0 ? CommType::Tcpip : CommType::Serial;
}

QTableWidget* F_SetCommunication::Grid(CommType type) const {
    return type == CommType::Tcpip ? MSHFlexGrid1 : MSHFlexGrid2;
}

// Fills only the grid of the type in force. The other one keeps its zero rows, which is how
// EditRow recognises it.
void F_SetCommunication::ListDisplay() {
    const CommType type = TypeInForce();
    const bool tcpip = type == CommType::Tcpip;
    QTableWidget* grid = Grid(type);
    const std::span<const Column> columns = GridColumns(type);
    grid->clear();
    // All 400 rows exist from the start, used or not; Delete shifts cells up to the last one and
    // counts on this.
    grid->setRowCount(controllers::kGridRows);
    grid->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        titles << (columns[c].title ? Text(columns[c].title) : QStringLiteral("Fire Group"));
        grid->setColumnWidth(c, TwipsToPixels(columns[c].width));
    }
    grid->setHorizontalHeaderLabels(titles);
    for (int r = 1; r <= controllers::kGridRows; ++r)
        grid->setItem(r - 1, 0, new QTableWidgetItem(QString::number(r)));
    const site::ControllerTable& t = site::Controllers();
    // The count is held between 0 and the table's limit before it is used as an index; the table's
    // arrays are read from element 1.
    const int count = qBound(0, static_cast<int>(t.ControllerCount), site::kMaxControllers);
    // Keeps the highest count loaded, since Delete lowers the one in the table; BeginEnd needs it
    // to reach every connected controller.
    loaded_count_ = std::max(loaded_count_, count);
    for (int k = 1; k <= count; ++k) {
        const Row cells = tcpip ? Row{t.ControllerName[k], t.ID[k],       t.Address[k],
                                      t.Port[k],           t.Password[k], t.Fire[k]}
                                : Row{t.ControllerName[k], t.ID[k], t.SerialPort[k]};
        controllers::SetGridRow(*grid, type, k, cells);
    }
}

// Rewrites the table from element 1 with the rows in use and counts them again from zero. Fields
// that belong only to the other type are left as they are.
void F_SetCommunication::DataSave() {
    const CommType type = TypeInForce();
    const std::vector<Row> rows = controllers::RowsInUse(*Grid(type), type);
    site::ControllerTable& t = site::Controllers();
    t.ControllerCount = 0;
    for (const Row& r : rows) {
        const int k = ++t.ControllerCount;
        t.ControllerName[k] = r[0];
        t.ID[k] = r[1];
        if (type == CommType::Tcpip) {
            t.Address[k] = r[2];
            t.Port[k] = r[3];
            t.Password[k] = r[4];
            t.Fire[k] = r[5];
        } else {
            t.SerialPort[k] = r[2];
        }
    }
}

void F_SetCommunication::Add(CommType type) {
    const bool tcpip = type == CommType::Tcpip;
    auto box = [&](int c) { return tcpip ? txtTcpIp[c] : txtSerial[c]; };
    Row typed;
    for (int c = 1; c <= controllers::DataColumns(type); ++c) typed << box(c)->text();
    // Name, ID and address (serial: port) have no default; the first bad field is named.
    for (int c = 1; c <= 3; ++c) {
        if (!typed[c - 1].isEmpty()) continue;
        // FieldError names the first bad field, which need not be the empty one: with the name
        // "A,B" and no ID, the message is about the name.
        ShowMessage(controllers::FieldError(type, typed));
        return;
    }
    // The defaults go into the boxes themselves, so the user sees them; the boxes are then read
    // again for the check, because typed still holds the empty texts.
    if (tcpip) {
        if (txtTcpIp[4]->text().isEmpty()) txtTcpIp[4]->setText(kDefaultPort);
        if (txtTcpIp[5]->text().isEmpty()) txtTcpIp[5]->setText(Setup().DefaultPassword);
        if (txtTcpIp[6]->text().isEmpty()) txtTcpIp[6]->setText(QStringLiteral("0"));
    }
    QTableWidget* grid = Grid(type);
    const std::vector<Row> rows = controllers::RowsInUse(*grid, type);
    if (static_cast<int>(rows.size()) >= controllers::kGridRows) return;  // full: nothing shown
    Row cells;
    for (int c = 1; c <= controllers::DataColumns(type); ++c) cells << box(c)->text();
    // The new row is not in the grid yet, so it is compared with every row in use and self is -1.
    if (const QString error = controllers::RowError(type, rows, cells, -1); !error.isEmpty()) {
        ShowMessage(error);
        return;
    }
    // The row goes right below those in use: with 3 rows it becomes row 4, which keeps the list
    // without gaps.
    controllers::SetGridRow(*grid, type, static_cast<int>(rows.size()) + 1, cells);
}

void F_SetCommunication::Delete(CommType type) {
    QTableWidget* grid = Grid(type);
    // With nothing selected currentRow() is -1, so this becomes 0 and the next line returns.
    const int selected = grid->currentRow() + 1;
    if (selected <= 0 || selected > grid->rowCount()) return;
    if (controllers::GridRow(*grid, type, selected)[0].isEmpty()) return;
    // Moves each later row up by one: deleting row 5 copies 6 to 5, and so on to 400 to 399. Row
    // 400 is then cleared, as it would otherwise stay there twice. The numbers in column 0 do not
    // move.
    for (int i = selected; i < controllers::kGridRows; ++i)
        controllers::SetGridRow(*grid, type, i, controllers::GridRow(*grid, type, i + 1));
    controllers::SetGridRow(*grid, type, controllers::kGridRows, Row{});
    site::ControllerTable& t = site::Controllers();
    if (t.ControllerCount > 0) --t.ControllerCount;
    // The count in memory has already changed, so Cancel is closed off; closeEvent tests this same
    // button.
    cmdCancel->setEnabled(false);
}

void F_SetCommunication::MSHFlexGrid1_DblClick() {
    EditRow(CommType::Tcpip);
}

void F_SetCommunication::MSHFlexGrid2_DblClick() {
    EditRow(CommType::Serial);
}

void F_SetCommunication::EditRow(CommType type) {
    QTableWidget* grid = Grid(type);
    if (grid->rowCount() < controllers::kGridRows) return;  // not the type in force
    const int clicked = grid->currentRow() + 1;
    if (clicked < 1) return;
    const int in_use = static_cast<int>(controllers::RowsInUse(*grid, type).size());
    // A double-click below the list opens the first free row, so no gap can arise: with 3 rows in
    // use, a click on row 10 edits row 4. When all 400 are in use, every row clicked is one of
    // them.
    int32_t row = clicked <= in_use ? clicked : in_use + 1;
    if (row > controllers::kGridRows) return;
    if (type == CommType::Tcpip) {
        F_TcpipEdit editor(*grid, this);
        // The row is loaded before exec(), which returns only when the editor is closed.
        editor.TcpipEdit(row);
        editor.exec();
    } else {
        F_SerialEdit editor(*grid, this);
        editor.SerialEdit(row);
        editor.exec();
    }
}

void F_SetCommunication::OptionType_Click(int index) {
    const bool tcpip_in_force = Setup().ISCommTypeTcpIp != 0;
    // A click on the option already in force does nothing. switching_ stays set once a change is
    // confirmed, so a further click while the form is ending is ignored as well.
    if ((index == kTcpipOption) == tcpip_in_force || switching_) return;
    const MsgAnswer answer =
        ShowMessage(Text(279), Text(273), MsgButtons::YesNo, MsgIcon::Question);
    if (answer != MsgAnswer::Yes) {
        // The click has already moved the mark, so a refusal puts it back and then lets the tab
        // follow it.
        OptionType[tcpip_in_force ? kTcpipOption : kSerialOption]->setChecked(true);
        SSTab1_Click();
        return;
    }
    switching_ = true;
    // Set before BeginEnd, because SaveSetup runs there and has to find the new type. DataSave is
    // not called on this path, so edits in the grid are not kept.
    Setup().ISCommTypeTcpIp = index == kSerialOption ? 0 : 1;
    BeginEnd();
    EndRun();
}

void F_SetCommunication::SSTab1_Click() {
    // The tab follows the option, so a click on the other tab jumps back. Setting the index raises
    // the signal again, but by then both agree and the second call ends.
    const int tab = OptionType[kSerialOption]->isChecked() ? kSerialTab : kTcpipTab;
    if (SSTab1->currentIndex() != tab) SSTab1->setCurrentIndex(tab);
}

void F_SetCommunication::cmdUpdate_Click() {
    const CommType type = TypeInForce();
    QTableWidget* grid = Grid(type);
    QString message;
    const int bad = controllers::FirstBadRow(type, controllers::RowsInUse(*grid, type), &message);
    if (bad >= 0) {
        // The index from FirstBadRow counts from 0, as table rows do, and the rows in use start at
        // the top, so it selects the failing row without conversion.
        grid->setCurrentCell(bad, 1);
        ShowMessage(message);
        return;
    }
    // BeginEnd must come before DataSave. With 5 controllers loaded and one deleted, it raises the
    // count to 5 for the disconnect, and DataSave then sets it to 4; the other way round the write
    // would find a count of 5.
    BeginEnd();
    DataSave();
    // On failure it has said so and the database keeps its old rows.
    Mod_Database::fnc_WriteControllerTable();
    EndRun();
}

void F_SetCommunication::BeginEnd() {
    // Polling is switched off before the connections are closed, so that the flag is already down
    // when they go.
    switches::PollingEnabled() = 0;
    // Deletes have lowered the count, but every controller loaded is still connected.
    site::ControllerTable& t = site::Controllers();
    // Takes the larger of the two counts: 5 loaded and 2 deleted gives 5, not 3, while a higher
    // count in the table is kept.
    t.ControllerCount = static_cast<int16_t>(std::max<int>(t.ControllerCount, loaded_count_));
    Mod_TQ7000::fnc_DisconnectAll();
    // A failed save is reported but does not stop the ending; the callers go on to EndRun.
    if (!Mod_Setup::SaveSetup())
        ShowMessage(QStringLiteral("[ERROR] Setup.INI could not be written"),
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
}

void F_SetCommunication::EndRun() {
    // The database is closed before the callback, so whatever the callback runs finds it closed
    // already. An empty callback is skipped.
    Mod_Database::fnc_DBClose();
    if (end_program_) end_program_();
}

void F_SetCommunication::keyPressEvent(QKeyEvent* event) {
    // QDialog answers Escape by rejecting the dialog, which would leave even while Cancel is
    // disabled; other keys keep their usual handling.
    if (event->key() == Qt::Key_Escape) return;  // Cancel may be the disabled way out
    QDialog::keyPressEvent(event);
}

void F_SetCommunication::closeEvent(QCloseEvent* event) {
    // After a Delete the table in memory no longer matches the grid; only OK puts them together.
    if (!cmdCancel->isEnabled()) {
        // An ignored close event keeps the form open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
