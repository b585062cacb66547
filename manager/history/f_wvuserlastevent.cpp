/*
 * Builds a dialog that lists users with the last granted access found for each in a chosen period,
 * and deletes one idle user from the controllers and then the database. cmdOK_Click fills the list
 * from history::ReadLastAccess; a tick goes through ListViewResult_ItemCheck, which leaves one row
 * ticked at most and enables cmdDelete for an idle row only. cmdDelete_Click starts from that tick
 * and carries the user by ID through the controller pass. Once the signals are connected, row
 * changes made by the code run under a QSignalBlocker, so they do not come back as ticks.
 */
#include "history/f_wvuserlastevent.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/whole_number.h"
#include "data/login_masters.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "engine/system_event.h"
#include "history/idle_users.h"

namespace {

// percent is the column's share of the list's inner width. The six shares add up to 99, so the
// columns fit without a horizontal scroll bar.
struct Column {
    const char* key;
    const char* title;
    int percent;
};
constexpr Column kColumns[] = {{"LV00", "UserID", 12}, {"LV01", "이름", 15}, {"LV02", "부서", 15},
                               {"LV03", "장소", 15},   {"LV04", "시간", 20}, {"LV05", "결과", 22}};
// Position of LV05 in kColumns and of the result text in the rows built by cmdOK_Click; the three
// must move together.
constexpr int kResultColumn = 5;

// The same constant that ReadLastAccess stores as the result, so ListViewResult_ItemCheck can tell
// an idle row by comparing the text.
QString Idle() {
    return QString::fromUtf16(history::kIdleResult);
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

// event is kept by reference and must outlive the dialog. UserDeleteLevel may be empty;
// RecordDeletion tests it before the call.
F_WVUserLastEvent::F_WVUserLastEvent(EventRecord& event, std::function<void()> UserDeleteLevel,
                                     QWidget* parent)
    : DeviceWindow(parent), event_(event), UserDeleteLevel_(std::move(UserDeleteLevel)) {
    setObjectName(QStringLiteral("F_WVUserLastEvent"));
    setWindowTitle(QStringLiteral("기간 미사용자 조회"));

    CbPeriod = new QComboBox(this);
    CbPeriod->setObjectName(QStringLiteral("CbPeriod"));
    OptAll = new QRadioButton(QStringLiteral("모든사용자"), this);
    OptAll->setObjectName(QStringLiteral("OptAll"));
    OptOutPeriod = new QRadioButton(QStringLiteral("기간미사용자"), this);
    OptOutPeriod->setObjectName(QStringLiteral("OptOutPeriod"));
    const auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        // In a QDialog a focused auto-default button takes over the Enter key; switching that off
        // leaves cmdDelete, set below, as the one default button.
        b->setAutoDefault(false);
        return b;
    };
    cmdOK = button("cmdOK", "조 회");
    cmdDelete = button("cmdDelete", "사용자 삭제");
    cmdDelete->setDefault(true);
    cmdCancel = button("cmdCancel", "취 소");
    LabelUserTotal = Label(this, "LabelUserTotal", "");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ListViewResult = new QTreeWidget(this);
    ListViewResult->setObjectName(QStringLiteral("ListViewResult"));
    ListViewResult->setRootIsDecorated(false);
    ListViewResult->setUniformRowHeights(true);
    ListViewResult->header()->setSectionsClickable(true);
    ListViewResult->header()->setSortIndicatorShown(true);

    auto* choice = new QGridLayout;
    choice->addWidget(Label(this, "Label1", "기간선택 "), 0, 0);
    choice->addWidget(CbPeriod, 0, 1);
    choice->addWidget(Label(this, "Label2", "표시선택 "), 1, 0);
    auto* options = new QHBoxLayout;
    options->addWidget(OptAll);
    options->addWidget(OptOutPeriod);
    choice->addLayout(options, 1, 1);
    auto* hints = new QVBoxLayout;
    hints->addWidget(Label(this, "Label4",
                           "특정기간 동안 미사용자를 검색하여 보여줍니다.  (모든사용자를 "
                           "적용 검색합니다.)"));
    hints->addWidget(Label(this, "Label5",
                           "검색후 미사용자를 삭제하시려면 선택후 삭제가 가능합니다. "
                           "(단말기및DB 모두 삭제됩니다.)"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdDelete);
    buttons->addWidget(cmdCancel);
    auto* top = new QHBoxLayout;
    top->addLayout(choice);
    top->addLayout(hints, 1);
    top->addLayout(buttons);
    auto* status = new QHBoxLayout;
    status->addWidget(Label(this, "Label3", "List"));
    status->addWidget(ProgressBar1, 1);
    status->addWidget(LabelUserTotal);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(status);
    layout->addWidget(ListViewResult, 1);
    resize(960, 620);

    // Runs after the layout and the resize, because it measures the list, and before the connects,
    // so that filling the widgets starts no handler.
    Form_Load();

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    // itemChanged also reports text changes in other columns; the check box lives in column 0.
    connect(ListViewResult, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) {
                if (column == 0) ListViewResult_ItemCheck(item);
            });
    // Header sections count from 0, while ListViewResult_ColumnClick and sortOrder_ count from 1.
    connect(ListViewResult->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListViewResult_ColumnClick(section + 1); });
}

void F_WVUserLastEvent::Form_Load() {
    ApplyFormFont(this);
    CbPeriod->clear();
    // The entry at index i stands for i + 30 days; cmdOK_Click turns the index back into days by
    // that rule, so both must change together.
    for (int days = 30; days <= 100; ++days)
        CbPeriod->addItem(QString::number(days) + QStringLiteral("일"));
    // Index 30 is the entry for 60 days.
    CbPeriod->setCurrentIndex(30);
    OptOutPeriod->setChecked(true);
    cmdDelete->setEnabled(false);
    ListViewResult->clear();
    QStringList titles;
    for (const Column& c : kColumns) titles << QString::fromUtf8(c.title);
    ListViewResult->setHeaderLabels(titles);
    if (layout()) layout()->activate();  // the list's width is known from here
    const int width = ListViewResult->width() - 2 * ListViewResult->frameWidth();
    // Whole-number division rounds down: with an inner width of 900 the first column gets 900 * 12
    // / 100 = 108 pixels.
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        ListViewResult->setColumnWidth(i, width * kColumns[i].percent / 100);
    // Also sets the header's sort indicator, from which cmdOK_Click later takes the column and
    // order for new rows.
    ListViewResult->sortItems(0, Qt::AscendingOrder);
}

// Reads the last accesses for the chosen period and rebuilds the list. On a failed read the list
// stays empty and cmdDelete disabled.
void F_WVUserLastEvent::cmdOK_Click() {
    const int period = CbPeriod->currentIndex() + 30;
    // The period includes both its ends: 60 days back to today makes 61 day files, one step for
    // each.
    ProgressBar1->setRange(0, period + 1);
    ProgressBar1->setValue(0);
    const history::LastAccessRead read =
        history::ReadLastAccess(period, QDate::currentDate(), [this] {
            // History kept in the table reports a step for each row, which can be far more than
            // the range holds; the bar then stays at its end.
            if (ProgressBar1->value() < ProgressBar1->maximum())
                ProgressBar1->setValue(ProgressBar1->value() + 1);
        });
    ProgressBar1->setValue(ProgressBar1->maximum());
    // The rebuilt rows start without a tick, so there is nothing to delete until one is chosen.
    cmdDelete->setEnabled(false);
    const QSignalBlocker blocker(ListViewResult);
    ListViewResult->clear();
    if (!read.ok) {
        // Users active in the unread part would be listed as idle and offered for removal.
        LabelUserTotal->setText(QStringLiteral("0"));
        mdl_function::fnc_ErrorLog({0, read.error, QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_WVUserLastEvent - cmdOK_Click_err"));
        ShowMessage(QStringLiteral("[ERROR] History DataBase error message:") + read.error,
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    QList<QTreeWidgetItem*> rows;
    for (const history::UserLastAccess& u : read.users) {
        // An empty result means that a granted access was found; such users are shown only when
        // all users are asked for.
        if (u.result.isEmpty() && !OptAll->isChecked()) continue;
        // The texts follow the order of kColumns. An idle user has dashes for place, date and
        // time.
        auto* item = new QTreeWidgetItem(
            {u.user_id, u.name, u.department, u.place, u.date + u' ' + u.time, u.result});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A tree item shows a check box only once it has a check state, so the unticked state must
        // be set too.
        item->setCheckState(0, Qt::Unchecked);
        rows << item;
    }
    ListViewResult->addTopLevelItems(rows);
    // Sorting is not automatic in this list, so the new rows are put in the order the header
    // shows. sortColumn can be -1, which becomes the first column.
    const int column = std::max(ListViewResult->sortColumn(), 0);
    ListViewResult->sortItems(column, ListViewResult->header()->sortIndicatorOrder());
    LabelUserTotal->setText(QString::number(rows.size()));
}

// Makes the ticks behave as a single choice: every other row is cleared first, then the clicked
// row decides about cmdDelete. With A ticked, ticking an idle B leaves only B; ticking a B that
// has an access leaves neither. The blocker is needed because each setCheckState would otherwise
// call this method again.
void F_WVUserLastEvent::ListViewResult_ItemCheck(QTreeWidgetItem* clicked) {
    const QSignalBlocker blocker(ListViewResult);
    for (int i = 0; i < ListViewResult->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListViewResult->topLevelItem(i);
        if (item == clicked) continue;
        item->setCheckState(0, Qt::Unchecked);
        item->setSelected(false);
    }
    const bool ticked = clicked->checkState(0) == Qt::Checked;
    if (ticked && clicked->text(kResultColumn) == Idle()) {
        clicked->setSelected(true);
        cmdDelete->setEnabled(true);
        return;
    }
    // Taking a tick away also arrives here, but without the message; both cases end with no tick
    // and cmdDelete disabled.
    if (ticked)
        ShowMessage(QStringLiteral("기간미사용자가 아니므로 선택할 수 없습니다."), QString());
    clicked->setCheckState(0, Qt::Unchecked);
    clicked->setSelected(false);
    cmdDelete->setEnabled(false);
}

// Fills the shared event record for a deletion on controller k, then calls UserDeleteLevel_. That
// callback takes no argument, so the record must be complete before it runs. user is an index into
// the user table, number the ID as the controller knows it.
void F_WVUserLastEvent::RecordDeletion(int k, int32_t number, int user) {
    const members::UserTable& t = members::Users();
    // IDs are padded with zeros to eight digits: 123 becomes 00000123, and the description starts
    // with "by PC (00000123,".
    const QString id = QString::number(number).rightJustified(8, u'0');
    event_ = engine::SystemEvent(SystemClock(), {.place = site::Controllers().ControllerName[k],
                                                 .name = QStringLiteral("UserDelete"),
                                                 .user_id = id,
                                                 .user_name = t.DisplayName[user],
                                                 .user_dept = t.Department[user],
                                                 .desc = QStringLiteral("by PC (") + id + u',' +
                                                         t.DisplayName[user] + u')'});
    if (UserDeleteLevel_) UserDeleteLevel_();
}

// Compares the first column as text, so the ID must be spelled as in the list; nullptr when no row
// has it.
QTreeWidgetItem* F_WVUserLastEvent::FindRow(const QString& id) const {
    for (int i = 0; i < ListViewResult->topLevelItemCount(); ++i)
        if (ListViewResult->topLevelItem(i)->text(0) == id) return ListViewResult->topLevelItem(i);
    return nullptr;
}

// Deletes the ticked user from the controllers first and from the database last. If a controller
// stops the pass, the user is still in the database and the deletion can be repeated: controllers
// that already deleted the user answer that they do not hold them, and are passed without a second
// event.
void F_WVUserLastEvent::cmdDelete_Click() {
    // Window events run while the controllers are reached, and a search meanwhile rebuilds the
    // list and the user table's order: the row and the user are kept by their ID, not by item
    // or index, and found again afterwards.
    QString id;
    for (int i = 0; i < ListViewResult->topLevelItemCount() && id.isEmpty(); ++i)
        if (ListViewResult->topLevelItem(i)->checkState(0) == Qt::Checked)
            id = ListViewResult->topLevelItem(i)->text(0);
    if (id.isEmpty()) return;
    // FindUser gives 0 for an ID that is not in the table; users are numbered from 1.
    int user = members::FindUser(id);
    if (user == 0) return;
    // Idle lists every user without access, masters too: the last one must stay.
    if (members::IsLastLoginMaster(user)) {
        ShowMessage(members::LastMasterDeleteText(), QStringLiteral("ERROR"));
        return;
    }
    QSqlDatabase db = Mod_Database::MainConnection();
    // Asked again with the database connection, as the user table in memory may be older than what
    // is stored.
    if (members::IsStoredLastLoginMaster(db, members::Users().UserID[user])) {
        // Another program copy deleted the other masters: the table is read as stored.
        ShowMessage(members::LastMasterDeleteText(), QStringLiteral("ERROR"));
        Mod_Database::fnc_ReadUserTable();
        return;
    }
    // One user is ticked at a time.
    if (ShowMessage(QStringLiteral("사용자 1명(") + id +
                        QStringLiteral(")을 단말기와 DB에서 삭제합니다. 삭제하시겠습니까?"),
                    QString(), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return;
    const int32_t number = NumberText::WholeNumber(id);
    const site::ControllerTable& c = site::Controllers();
    // One step for each controller, under the same clamp as in RemoveFromControllers, and one for
    // the database: three controllers give a range of 0 to 4.
    ProgressBar1->setRange(0, std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers) + 1);
    ProgressBar1->setValue(0);

    // The event is recorded as each controller deletes the user, not at the end, so a pass that
    // stops halfway still leaves a record of what was done.
    const history::ControllerRemoval removal = history::RemoveFromControllers(
        number,
        [&](int k) {
            user = members::FindUser(id);
            RecordDeletion(k, number, user);
        },
        [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); });
    // Nothing has been deleted from the database at this point. The log names the controllers that
    // already deleted the user, and the row is left as it is for another try.
    if (!removal.done) {
        QStringList done;
        for (int k : removal.deleted_on) done << c.ControllerName[k];
        mdl_function::fnc_ErrorLog(
            {0,
             QStringLiteral("user %1 not removed: no answer from %2; deleted before on: %3")
                 .arg(id, c.ControllerName[removal.failed_at],
                      done.isEmpty() ? QStringLiteral("none") : done.join(QStringLiteral(", "))),
             QStringLiteral("Portora_DUZE")},
            QStringLiteral("F_WVUserLastEvent - cmdDelete_Click_err"));
        ShowMessage(QStringLiteral("통신실패 : ") + c.ControllerName[removal.failed_at] +
                        QStringLiteral(" 와 통신불가 합니다. 다시시도하십시요"),
                    QString());
        return;
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    // The index may have changed during the controller pass, and fnc_DeleteUser goes by index, so
    // it is looked up once more.
    user = members::FindUser(id);
    if (user == 0) return;  // gone from the table meanwhile: nothing left to delete
    // The database reports its own failure; the row then stays as it was.
    bool kept = false;
    if (!Mod_Database::fnc_DeleteUser(user, &kept)) {
        if (kept) {
            // Another program copy deleted the other masters: the table is read as stored.
            ShowMessage(members::LastMasterDeleteText(), QStringLiteral("ERROR"));
            Mod_Database::fnc_ReadUserTable();
        }
        return;
    }
    cmdDelete->setEnabled(false);
    QTreeWidgetItem* row = FindRow(id);
    if (!row) return;  // a search meanwhile no longer lists the user
    const QSignalBlocker blocker(ListViewResult);
    // The row stays in view until the next search, but its text no longer equals Idle(), so
    // ListViewResult_ItemCheck refuses a new tick on it.
    row->setText(kResultColumn, QStringLiteral("삭제됨(단말기 및 DB)"));
    row->setCheckState(0, Qt::Unchecked);
    row->setSelected(false);
}

// Columns arrive counted from 1. sortOrder_ has seven slots with slot 0 left out, so 1 to 6 are
// accepted, and 6 sorts list column 5. Each column has its own flag, from which NextSortOrder
// gives the order.
void F_WVUserLastEvent::ListViewResult_ColumnClick(int column) {
    if (column < 1 || column >= static_cast<int>(sortOrder_.size())) return;
    int16_t& flag = sortOrder_[static_cast<size_t>(column)];
    const Qt::SortOrder order = Mod_GeneralFun::NextSortOrder(flag);
    ListViewResult->sortItems(column - 1, order);
}
