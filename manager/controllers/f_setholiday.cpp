/*
 * Edits the site's holiday table and sends it to the controllers. Adding and deleting change the
 * rows of site::Holidays() in memory and disable Cancel and Send; cmdUpdate_Click writes the table
 * to the database and enables them again. CmdSend_Click sends the rows, reports those that do not
 * go out and starts a timed wait, which TimerDelay1000_Timer ends through EndSend. During all of
 * that sending_ is true, the controls are disabled and the button handlers return at once. Table
 * rows count from 1 and list rows from 0, in the same order.
 */
#include "controllers/f_setholiday.h"

#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "controllers/progress_wait.h"
#include "data/controller_hold.h"
#include "data/mod_transferdata_rules.h"
#include "data/site_tables.h"
#include "data/site_tables_db.h"

namespace {

// Used rows with a valid date beyond this number are named by ReportUnsent as not sent.
constexpr int kDeviceRows = 256;

// Read as the row builder reads it, so that what is listed as sendable is what is sent.
QDate StoredDate(const QString& text) {
    QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    // Text that neither form accepts gives an invalid QDate, and the callers test for that.
    if (!d.isValid()) d = QDate::fromString(text.trimmed(), Qt::ISODate);
    return d;
}

using Mod_LanguageTable::Text;

// Uses the date as stored, so a row reported for a bad date shows the very text that could not be
// read. A good one reads like "2024-12-25  Christmas".
QString EntryLine(int i) {
    const site::HolidayTable& h = site::Holidays();
    return h.HolidayDate[i] + QStringLiteral("  ") + h.HolidayName[i];
}

}  // namespace

F_SetHoliday::F_SetHoliday(QWidget* parent) : DeviceWindow(parent) {
    setObjectName(QStringLiteral("F_SetHoliday"));
    // No control box: Cancel is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Frame3 = new QGroupBox(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    List1 = new QListWidget(Frame3);
    List1->setObjectName(QStringLiteral("List1"));
    auto* frameLayout = new QVBoxLayout(Frame3);
    frameLayout->addWidget(List1);

    lblLabels_1 = new QLabel(this);
    lblLabels_1->setObjectName(QStringLiteral("lblLabels_1"));
    Text_HolidayName = new QLineEdit(this);
    Text_HolidayName->setObjectName(QStringLiteral("Text_HolidayName"));
    lblLabels_3 = new QLabel(this);
    lblLabels_3->setObjectName(QStringLiteral("lblLabels_3"));
    DTPicker1 = new QDateEdit(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));

    cmdAdd = NamedButton(this, "cmdAdd");
    cmdDelete = NamedButton(this, "cmdDelete");
    cmdUpdate = NamedButton(this, "cmdUpdate");
    ButtonCancel = NamedButton(this, "ButtonCancel");
    cmdSend = NamedButton(this, "CmdSend");  // the caption table's spelling

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, kSendWaitSeconds);
    ProgressBar1->setValue(0);
    TimerDelay1000 = new QTimer(this);
    TimerDelay1000->setObjectName(QStringLiteral("TimerDelay1000"));
    TimerDelay1000->setInterval(1000);

    auto* entry = new QGridLayout;
    entry->addWidget(lblLabels_1, 0, 0);
    entry->addWidget(Text_HolidayName, 0, 1);
    entry->addWidget(lblLabels_3, 1, 0);
    entry->addWidget(DTPicker1, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAdd, cmdDelete, cmdUpdate, ButtonCancel, cmdSend})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame3);
    layout->addLayout(entry);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar1);

    // Runs before the signals are connected, so setting today's date in it does not set off
    // HolidayDisplay(2) through dateChanged.
    Form_Load();

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdUpdate, &QPushButton::clicked, this, [this] { cmdUpdate_Click(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancel_Click(); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { CmdSend_Click(); });
    // A change of name or date can only alter whether Add is allowed, so option 2 is enough and
    // the list is not rebuilt at each keystroke.
    connect(Text_HolidayName, &QLineEdit::textChanged, this, [this] { HolidayDisplay(2); });
    connect(DTPicker1, &QDateEdit::dateChanged, this, [this] { HolidayDisplay(2); });
    connect(TimerDelay1000, &QTimer::timeout, this, [this] { TimerDelay1000_Timer(); });
}

void F_SetHoliday::Form_Load() {
    Mod_MutiLanguage::SetLanguage_SetHoliday(this);
    ApplyFormFont(this);
    Mod_Database::fnc_ReadHolidayTable();  // on failure it has said so; the list goes on
    DTPicker1->setDate(QDate::currentDate());
    HolidayDisplay(1);
}

// Option 1 rebuilds the list and then goes on to the button states, so a caller never needs both
// options. The count is bounded first, which keeps the loops within the table.
void F_SetHoliday::HolidayDisplay(int option) {
    const site::HolidayTable& h = site::Holidays();
    const int count = qBound(0, static_cast<int>(h.HolidayCount), site::kMaxHolidays);
    if (option == 1) {
        List1->clear();
        for (int i = 1; i <= count; ++i) {
            const QDate date = StoredDate(h.HolidayDate[i]);
            // A date that cannot be read is listed as stored, so the operator can still find the
            // row and delete it.
            const QString shown =
                date.isValid() ? date.toString(QStringLiteral("dd-MM")) : h.HolidayDate[i];
            auto* item = new QListWidgetItem(QStringLiteral("[") + Text(175) + u'/' + Text(166) +
                                             QStringLiteral("] ") + shown + QStringLiteral("  [") +
                                             Text(100) + QStringLiteral("] : ") + h.HolidayName[i]);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(h.Used[i] == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
            item->setData(Qt::UserRole, i);
            List1->addItem(item);
        }
    }
    if (sending_) return;  // the end of the wait sets the states again
    // A refresh moves the selection to the first row, so cmdDelete_Click acts on row 1 until
    // another row is selected.
    if (count > 0) List1->setCurrentRow(0);
    cmdDelete->setEnabled(count > 0);

    // Add needs a name, a free row and a day that is not listed yet.
    bool add = !Text_HolidayName->text().isEmpty() && count < site::kMaxHolidays;
    // The year is left out of the comparison: a stored 2023-12-25 blocks a picked 2024-12-25. Rows
    // without a readable date block nothing.
    const QString picked = DTPicker1->date().toString(QStringLiteral("MM-dd"));
    for (int i = 1; add && i <= count; ++i) {
        const QDate date = StoredDate(h.HolidayDate[i]);
        if (date.isValid() && date.toString(QStringLiteral("MM-dd")) == picked) add = false;
    }
    cmdAdd->setEnabled(add);
}

// Appends the entry as the last row, already in use: with 4 rows it becomes row 5. The empty name
// and the repeated day are not tested here; they are kept out by the state HolidayDisplay gives
// cmdAdd.
void F_SetHoliday::cmdAdd_Click() {
    site::HolidayTable& h = site::Holidays();
    if (sending_ || h.HolidayCount >= site::kMaxHolidays) return;
    const int i = ++h.HolidayCount;
    h.HolidayDate[i] = DTPicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    h.HolidayName[i] = Text_HolidayName->text();
    h.Used[i] = QStringLiteral("1");
    HolidayDisplay(1);
    // Unsaved rows: neither leaving nor sending until OK.
    ButtonCancel->setEnabled(false);
    cmdSend->setEnabled(false);
}

void F_SetHoliday::cmdDelete_Click() {
    site::HolidayTable& h = site::Holidays();
    // With nothing selected currentRow() is -1, which becomes 0 and is refused below.
    const int i = List1->currentRow() + 1;
    if (sending_ || i < 1 || i > h.HolidayCount) return;
    // Closes the gap by moving the later rows up one. Deleting row 2 of 5 moves 3, 4 and 5 to 2, 3
    // and 4; the old row 5 is then cleared and the count becomes 4. The three arrays must move
    // together, since one index describes one holiday.
    for (int j = i; j < h.HolidayCount; ++j) {
        h.HolidayDate[j] = h.HolidayDate[j + 1];
        h.HolidayName[j] = h.HolidayName[j + 1];
        h.Used[j] = h.Used[j + 1];
    }
    h.HolidayDate[h.HolidayCount].clear();
    h.HolidayName[h.HolidayCount].clear();
    h.Used[h.HolidayCount].clear();
    --h.HolidayCount;
    HolidayDisplay(1);
    ButtonCancel->setEnabled(false);
    cmdSend->setEnabled(false);
}

// The counterpart of cmdAdd_Click and cmdDelete_Click: Cancel and Send, which they disabled, come
// back after the write.
void F_SetHoliday::cmdUpdate_Click() {
    if (sending_) return;
    Mod_Database::fnc_WriteHolidayTable();
    ButtonCancel->setEnabled(true);
    cmdSend->setEnabled(true);
}

// sending_ is set first, so a handler that runs while a message box is open finds the send in
// progress. The function returns with the wait still running; EndSend finishes the work later.
void F_SetHoliday::CmdSend_Click() {
    if (sending_) return;
    sending_ = true;
    SetActionsEnabled(false);
    HolidayBufferClear();
    SendToControllers();
    ReportUnsent();
    DelayTimeRoutine(kSendWaitSeconds);
}

void F_SetHoliday::ButtonCancel_Click() {
    if (sending_) return;
    reject();
}

void F_SetHoliday::HolidayBufferClear() {
    Mod_TransferData::BlankHolidayRows();
}

// Logs each controller number that fnc_SendHoliday returns as skipped and collects a line for it
// in unreached_, which EndSend shows and empties.
void F_SetHoliday::SendToControllers() {
    // No box for a controller that could not be acquired while the send goes on, but the
    // operator's service can find it later; those left out are named when the wait ends.
    unreached_.clear();
    const std::vector<int> skipped = Mod_TransferData::fnc_SendHoliday();
    for (int k : skipped) {
        const QString error = Mod_TQ7000::fnc_GetLastErrorText(k);
        // The name and the error go in with one call to arg, so a % sign in the name cannot be
        // taken for the place of the error text.
        mdl_function::fnc_ErrorLog({0,
                                    QStringLiteral("Controller %1 (%2) not acquired: %3")
                                        .arg(k)
                                        .arg(site::Controllers().ControllerName[k], error),
                                    QStringLiteral("F_SetHoliday")},
                                   QStringLiteral("F_SetHoliday - CmdSend_Click_err"));
        unreached_ << controllers::UnreachedLine(k);
    }
    // Counts the skipped controllers too: with 5 controllers and 2 skipped, tried_ is 5 and
    // unreached_ has 2 lines.
    tried_ = site::Controllers().ControllerCount;
}

// Sorts the used rows that do not go out into bad dates and overflow, with one box for each group
// that is not empty. A bad date takes no place on the device: of 300 used rows with 10 bad dates
// 290 count, and the last 34 are named as overflow.
void F_SetHoliday::ReportUnsent() {
    const site::HolidayTable& h = site::Holidays();
    QStringList notDates, overflow;
    int rows = 0;
    for (int i = 1; i <= h.HolidayCount; ++i) {
        if (h.Used[i] != QLatin1String("1")) continue;
        if (!StoredDate(h.HolidayDate[i]).isValid())
            notDates << EntryLine(i);
        else if (++rows > kDeviceRows)
            overflow << EntryLine(i);
    }
    if (!notDates.isEmpty())
        ShowMessage(
            QStringLiteral("Not sent, the date is not YYYY-MM-DD:\n") + notDates.join(u'\n'),
            windowTitle(), MsgButtons::Ok, MsgIcon::Warning);
    if (!overflow.isEmpty())
        ShowMessage(
            QStringLiteral("The controllers hold %1 holidays. Not sent:\n").arg(kDeviceRows) +
                overflow.join(u'\n'),
            windowTitle(), MsgButtons::Ok, MsgIcon::Warning);
}

void F_SetHoliday::DelayTimeRoutine(int n) {
    // If no wait could be begun, the tick handler is called directly, so that the send does not
    // depend on a timer tick to end.
    if (!controllers::BeginProgressWait(*TimerDelay1000, *ProgressBar1, n)) TimerDelay1000_Timer();
}

void F_SetHoliday::TimerDelay1000_Timer() {
    if (!controllers::ProgressWaitTick(*TimerDelay1000, *ProgressBar1)) return;
    EndSend();
}

void F_SetHoliday::SetActionsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{List1, Text_HolidayName, DTPicker1, cmdAdd,
                                                      cmdDelete, cmdUpdate, ButtonCancel, cmdSend})
        w->setEnabled(on);
}

// sending_ must be false before HolidayDisplay(2), which otherwise returns before it reaches the
// buttons. That call follows SetActionsEnabled(true) because it switches Delete off again for an
// empty table and Add for an empty name. SendFinished comes last, when a listener finds the form
// ready for another send.
void F_SetHoliday::EndSend() {
    if (!sending_) return;  // a wait of its own changes no controls
    sending_ = false;
    SetActionsEnabled(true);
    HolidayDisplay(2);
    controllers::TellUnreached(QStringLiteral("Holidays"), unreached_, tried_, windowTitle());
    unreached_.clear();
    emit SendFinished();
}

// QDialog would close the form on Escape, even with unsaved rows or during a send, when Cancel is
// disabled.
void F_SetHoliday::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Cancel is the only way out
    QDialog::keyPressEvent(event);
}
