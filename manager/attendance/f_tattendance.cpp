/*
 * Runs the attendance dialog: it gathers a period, the keys and controllers for coming and
 * leaving, two typical times and a set of users, lets Sheet search, and lists the rows found.
 * SelectionPerson turns the check boxes into UserSelected and row_user_, which cmdSearch_Click
 * combines with ClickedUserRow to choose the users. Result rows hold no texts but read them from
 * Sheet, so the list must be empty before Sheet searches again or is destroyed. DisplayAll follows
 * a search, a clearing and a change of dates or users; it sets the buttons, bounds the period and
 * forgets the clicked row.
 */
#include "attendance/f_tattendance.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_setup.h"
#include "config/setup_config.h"
#include "data/site_tables.h"
#include "data/user_table.h"

namespace {

const QString kSection = QStringLiteral("ATTENDANCE");
// Read in Form_Load and written in done, so the tick carries over to the next opening of the
// dialog.
const QString kWeekDayKey = QStringLiteral("WeekDayDisplay");
const QString kPosition = QStringLiteral("F_TAttendance - cmdSearch_Click_err");
// 7600 twips at 15 twips a pixel.
constexpr int kLeastSide = 507;

struct Column {
    int text;  // language text of the title; 0: none
    // Share of the viewport's width at the time MakeColumns runs.
    int percent;
};
// The order is also the column numbering that ResultItem passes to Sheet.Text, so a column moved
// here must move there too. The shares add up to 99, which keeps the row within the viewport.
constexpr Column kResultColumns[] = {{0, 0},   {105, 14}, {102, 13}, {175, 13}, {218, 8},
                                     {219, 8}, {255, 8},  {241, 12}, {242, 12}, {125, 11}};
constexpr Column kUserColumns[] = {{0, 0}, {105, 31}, {102, 69}};

using Mod_LanguageTable::Text;

// Gives an empty text for an index outside the column, so a column shorter than the user count
// does no harm.
QString At(const members::UserTable::Column& column, int i) {
    return i >= 0 && static_cast<size_t>(i) < column.size() ? column[static_cast<size_t>(i)]
                                                            : QString();
}

template <size_t N>
void MakeColumns(QTreeWidget* list, const Column (&columns)[N]) {
    QStringList titles;
    for (const Column& c : columns) titles << (c.text ? Text(c.text) : QString());
    list->setColumnCount(static_cast<int>(N));
    list->setHeaderLabels(titles);
    // Measured once, so the layout must already have its real size; FirstSizing sees to that.
    const int width = list->viewport()->width();
    // Multiplies before dividing, since percent / 100 alone would be 0 in whole numbers: a width
    // of 800 at 14 percent gives 11200 / 100 = 112.
    for (size_t c = 0; c < N; ++c)
        list->setColumnWidth(static_cast<int>(c), width * columns[c].percent / 100);
    // Column 0 stays in the list but is not shown, so the visible columns count from 1.
    list->setColumnHidden(0, true);
}

// "All ..." as the list's item 0, then the names.
void FillChoice(QComboBox* combo, const QString& all, const QStringList& names) {
    combo->clear();
    combo->addItem(all);
    combo->addItems(names);
    combo->setCurrentIndex(0);
}

// The choice of a list: no value while it is on "All".
std::optional<QString> Choice(const QComboBox* combo) {
    // Index 0 is the "All" item and -1 an empty list; neither narrows the search.
    if (combo->currentIndex() <= 0) return std::nullopt;
    return combo->currentText();
}

// A result row that asks the sheet for its texts when the list shows, sorts or exports it: a
// list item's own columns cost several allocations a row, too many for 200,000 rows. The list is
// emptied before the sheet searches again.
class ResultItem : public QTreeWidgetItem {
  public:
    // Stores only a reference and a row number, so the item is valid only while the sheet still
    // holds that row.
    ResultItem(const attendance::SimpleAttendance& sheet, size_t row) : sheet_(sheet), row_(row) {}
    QVariant data(int column, int role) const override {
        // Both roles go to the sheet because the tree's own text and sorting calls read the
        // display role; the remaining roles keep the usual item behaviour.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return sheet_.Text(row_, column);
        return QTreeWidgetItem::data(column, role);
    }

  private:
    const attendance::SimpleAttendance& sheet_;
    size_t row_;
};

}  // namespace

F_TAttendance::F_TAttendance(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TAttendance"));
    const auto combo = [this](const QString& name) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        return c;
    };
    const auto check = [this](const QString& name) {
        auto* c = new QCheckBox(this);
        c->setObjectName(name);
        return c;
    };
    const auto picker = [this](const QString& name) {
        auto* p = new QDateEdit(this);
        p->setObjectName(name);
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return p;
    };
    const auto list = [this](const QString& name) {
        auto* l = new QTreeWidget(this);
        l->setObjectName(name);
        l->setRootIsDecorated(false);
        // Lets the view take one row's height for all instead of measuring each, which matters
        // with very long lists.
        l->setUniformRowHeights(true);
        l->setAllColumnsShowFocus(true);
        return l;
    };
    DTPickerStart = picker(QStringLiteral("DTPickerStart"));
    DTPickerEnd = picker(QStringLiteral("DTPickerEnd"));
    ComboAttFKey = combo(QStringLiteral("ComboAttFKey"));
    ComboAttController = combo(QStringLiteral("ComboAttController"));
    ComboLeaFkey = combo(QStringLiteral("ComboLeaFkey"));
    ComboLeaController = combo(QStringLiteral("ComboLeaController"));
    CboTypicalH = combo(QStringLiteral("CboTypicalH"));
    CboTypicalM = combo(QStringLiteral("CboTypicalM"));
    CboLTypicalH = combo(QStringLiteral("CboLTypicalH"));
    CboLTypicalM = combo(QStringLiteral("CboLTypicalM"));
    CheckWeekDay = check(QStringLiteral("CheckWeekDay"));
    CheckPersonAll = check(QStringLiteral("CheckPersonAll"));
    CheckDept = check(QStringLiteral("CheckDept"));
    CheckPos = check(QStringLiteral("CheckPos"));
    ComboDept = combo(QStringLiteral("ComboDept"));
    ComboPos = combo(QStringLiteral("ComboPos"));
    ListViewUser = list(QStringLiteral("ListViewUser"));
    ListViewResult = list(QStringLiteral("ListViewResult"));
    SSPanelSelectedNum = NamedLabel(this, QStringLiteral("SSPanelSelectedNum"));
    SSPanelSelectedNum->setFrameShape(QFrame::Panel);
    SSPanelSelectedNum->setFrameShadow(QFrame::Sunken);
    LabelStatus = NamedLabel(this, QStringLiteral("LabelStatus"));
    cmdSearch = NamedButton(this, QStringLiteral("cmdSearch"));
    cmdExcel = NamedButton(this, QStringLiteral("cmdExcel"));
    cmdClear = NamedButton(this, QStringLiteral("cmdClear"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    TextDate = new QLineEdit(this);
    TextDate->setObjectName(QStringLiteral("TextDate"));
    TextDate->setReadOnly(true);
    TextTime = new QLineEdit(this);
    TextTime->setObjectName(QStringLiteral("TextTime"));
    TextTime->setReadOnly(true);

    const auto group = [this](const QString& name) {
        auto* g = new QGroupBox(this);
        g->setObjectName(name);
        return g;
    };
    const auto time_row = [this](QComboBox* hours, QComboBox* minutes) {
        auto* row = new QHBoxLayout;
        row->addWidget(hours);
        row->addWidget(new QLabel(QStringLiteral(":"), this));
        row->addWidget(minutes);
        row->addStretch();
        return row;
    };

    // The widgets were created as children of the dialog; adding them to a group's layout makes
    // the group box their parent. They are still reached through the members.
    QGroupBox* period = group(QStringLiteral("SSPanel2"));
    auto* period_grid = new QGridLayout(period);
    period_grid->addWidget(NamedLabel(period, QStringLiteral("Label1_4")), 0, 0);
    period_grid->addWidget(DTPickerStart, 0, 1);
    period_grid->addWidget(NamedLabel(period, QStringLiteral("Label1_0")), 1, 0);
    period_grid->addWidget(DTPickerEnd, 1, 1);
    period_grid->addWidget(CheckWeekDay, 2, 0, 1, 2);

    QGroupBox* choices = group(QStringLiteral("SSPanel5"));
    auto* choice_grid = new QGridLayout(choices);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_36")), 0, 0, 1, 2);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_2")), 1, 0);
    choice_grid->addWidget(ComboAttFKey, 1, 1);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_1")), 2, 0);
    choice_grid->addWidget(ComboAttController, 2, 1);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_6")), 3, 0);
    choice_grid->addLayout(time_row(CboTypicalH, CboTypicalM), 3, 1);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_37")), 4, 0, 1, 2);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_19")), 5, 0);
    choice_grid->addWidget(ComboLeaFkey, 5, 1);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_20")), 6, 0);
    choice_grid->addWidget(ComboLeaController, 6, 1);
    choice_grid->addWidget(NamedLabel(choices, QStringLiteral("Label1_7")), 7, 0);
    choice_grid->addLayout(time_row(CboLTypicalH, CboLTypicalM), 7, 1);

    QGroupBox* people = group(QStringLiteral("SSPanel1"));
    auto* people_grid = new QGridLayout(people);
    people_grid->addWidget(CheckPersonAll, 0, 0, 1, 2);
    people_grid->addWidget(CheckDept, 1, 0);
    people_grid->addWidget(ComboDept, 1, 1);
    people_grid->addWidget(CheckPos, 2, 0);
    people_grid->addWidget(ComboPos, 2, 1);
    people_grid->addWidget(ListViewUser, 3, 0, 1, 2);
    people_grid->addWidget(SSPanelSelectedNum, 4, 0, 1, 2);
    // The user list's row takes the spare height of the group.
    people_grid->setRowStretch(3, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(period);
    left->addWidget(choices);
    left->addWidget(people, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(cmdSearch);
    top->addWidget(cmdExcel);
    top->addWidget(cmdClear);
    top->addStretch();
    top->addWidget(TextDate);
    top->addWidget(TextTime);
    auto* right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(ListViewResult, 1);
    right->addWidget(ProgressBar1);
    right->addWidget(LabelStatus);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(1200, 760);

    // An interval below one second keeps the shown clock from regularly missing a second.
    TimerDelay800 = new QTimer(this);
    TimerDelay800->setInterval(800);

    // Comes before the connections, so filling the widgets starts no slot of this dialog.
    // Form_Load calls SelectionPerson itself once everything is filled.
    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    connect(cmdExcel, &QPushButton::clicked, this,
            [this] { Mod_GeneralFun::fnc_ListViewToCsv(ListViewResult, QStringLiteral("1")); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(DTPickerStart, &QDateEdit::dateChanged, this, [this] { DisplayAll(); });
    connect(DTPickerEnd, &QDateEdit::dateChanged, this, [this] { DisplayAll(); });
    // Ticking "all persons" unticks the two narrower boxes. Each box that really changes runs its
    // own handler first, so SelectionPerson may run up to three times; the last run sees the final
    // state. Unticking leaves the others alone, which keeps the handlers from calling each other
    // endlessly.
    connect(CheckPersonAll, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            CheckDept->setChecked(false);
            CheckPos->setChecked(false);
        }
        SelectionPerson();
    });
    // Department and position do not untick each other; when both are ticked, SelectionPerson lets
    // the department decide.
    for (QCheckBox* box : {CheckDept, CheckPos})
        connect(box, &QCheckBox::toggled, this, [this](bool on) {
            if (on) CheckPersonAll->setChecked(false);
            SelectionPerson();
        });
    for (QComboBox* box : {ComboDept, ComboPos})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { SelectionPerson(); });
    // Rows are kept counting from 1, because 0 means that no row was clicked.
    connect(ListViewUser, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            ClickedUserRow = static_cast<int16_t>(ListViewUser->indexOfTopLevelItem(item) + 1);
    });
    connect(ListViewResult->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListViewResult, section); });
    connect(TimerDelay800, &QTimer::timeout, this, [this] { TimerDelay800_Timer(); });
    TimerDelay800->start();
    // Fills the clock at once instead of after the first interval.
    TimerDelay800_Timer();
}

void F_TAttendance::Form_Load() {
    const QString week_day = Mod_Setup::ReadIniSetup(kSection, kWeekDayKey);
    // A missing, blank or non-numeric entry leaves the box unticked; the trim lets " 1 " count as
    // 1.
    CheckWeekDay->setChecked(!week_day.isEmpty() && week_day.trimmed().toInt() != 0);
    Mod_MutiLanguage::SetLanguage_TAttendance(this);
    ApplyFormFont(this);

    const members::UserTable& u = members::Users();
    // Lists each value once, in the order of first appearance, after a leading "None" that
    // SelectionPerson treats as no choice. "None" is in the set from the start, so users with
    // Sales, None, Sales give only None and Sales.
    const auto distinct = [&u](const members::UserTable::Column& column) {
        QStringList items{QStringLiteral("None")};
        QSet<QString> seen{items.front()};
        for (int i = 1; i <= u.UserTableCount; ++i) {
            const QString text = At(column, i);
            if (!seen.contains(text)) {
                seen.insert(text);
                items << text;
            }
        }
        return items;
    };
    for (auto [box, column] : {std::pair{ComboDept, &members::UserTable::Department},
                               std::pair{ComboPos, &members::UserTable::Position}}) {
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(distinct(u.*column));
        box->setCurrentIndex(0);
    }

    // Both dates start on yesterday, a period of one whole day that is already over.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    for (QDateEdit* p : {DTPickerStart, DTPickerEnd}) {
        const QSignalBlocker blocker(p);
        p->setDate(yesterday);
    }

    QStringList keys;
    for (int n = 1; n <= kFunctionKeys; ++n)
        keys << Setup().FunctionKeyNames[static_cast<size_t>(n)];
    QStringList controllers;
    const site::ControllerTable& c = site::Controllers();
    // The count is held to the table's size, so a larger stored count does not read past the
    // names.
    for (int i = 1; i <= std::min<int>(c.ControllerCount, site::kMaxControllers); ++i)
        controllers << c.ControllerName[static_cast<size_t>(i)];
    const QString all_keys = Text(99) + u' ' + Text(159);
    const QString all_controllers = Text(99) + u' ' + Text(193);
    FillChoice(ComboAttFKey, all_keys, keys);
    FillChoice(ComboLeaFkey, all_keys, keys);
    FillChoice(ComboAttController, all_controllers, controllers);
    FillChoice(ComboLeaController, all_controllers, controllers);

    QStringList hours, minutes;
    // Two digits with a leading zero, from "00" upwards, so that an item's index equals its hour
    // or minute. Params reads the index and not the text, so these lists must stay complete and in
    // order.
    for (int h = 0; h < 24; ++h) hours << QStringLiteral("%1").arg(h, 2, 10, QChar(u'0'));
    for (int m = 0; m < 60; ++m) minutes << QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'));
    for (QComboBox* box : {CboTypicalH, CboLTypicalH}) box->addItems(hours);
    for (QComboBox* box : {CboTypicalM, CboLTypicalM}) box->addItems(minutes);
    // The defaults are 09:00 for coming and 18:00 for leaving, set by index.
    CboTypicalH->setCurrentIndex(9);
    CboTypicalM->setCurrentIndex(0);
    CboLTypicalH->setCurrentIndex(18);
    CboLTypicalM->setCurrentIndex(0);

    SelectionPerson();
}

void F_TAttendance::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FirstSizing();
}

// Runs on the first show only, so that column widths the user has changed survive a later hide and
// show.
void F_TAttendance::FirstSizing() {
    if (sized_) return;
    sized_ = true;
    resize(std::max(width(), kLeastSide), std::max(height(), kLeastSide));
    // Applies the new size to the child widgets now; otherwise MakeColumns would divide up a
    // viewport width from before the layout.
    layout()->activate();
    MakeColumns(ListViewResult, kResultColumns);
    MakeColumns(ListViewUser, kUserColumns);
}

void F_TAttendance::done(int result) {
    // Form_QueryUnload: closing is never refused, whatever the write gives.
    Mod_Setup::WriteIniSetup(kSection, kWeekDayKey,
                             CheckWeekDay->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Accepting, rejecting and closing the visible dialog all pass through done, which is why the
    // tick is written here and not in a button's handler.
    QDialog::done(result);
}

void F_TAttendance::TimerDelay800_Timer() {
    // The clock is read once for both fields, so around midnight the date and the time still
    // belong together.
    const QDateTime now = QDateTime::currentDateTime();
    TextDate->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    TextTime->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

// Rebuilds the selection and the user list from the check boxes. With no box ticked nobody is
// selected, the list is empty and DisplayAll turns the search off.
void F_TAttendance::SelectionPerson() {
    const members::UserTable& u = members::Users();
    const int count = std::max<int>(0, u.UserTableCount);
    const bool all = CheckPersonAll->isChecked();
    // Index 0 is "None", so a ticked box counts as a real choice only from index 1 on.
    const bool dept = CheckDept->isChecked() && ComboDept->currentIndex() > 0;
    const bool pos = CheckPos->isChecked() && ComboPos->currentIndex() > 0;
    const QString dept_text = ComboDept->currentText(), pos_text = ComboPos->currentText();
    // One slot more than there are users, because users count from 1; slot 0 stays false.
    UserSelected.assign(static_cast<size_t>(count) + 1, false);
    row_user_.clear();
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= count; ++i) {
        bool selected = all;
        // A ticked department decides alone, its "None" selecting nobody.
        if (!all && CheckDept->isChecked())
            selected = dept && At(u.Department, i) == dept_text;
        else if (!all && CheckPos->isChecked())
            selected = pos && At(u.Position, i) == pos_text;
        if (!selected) continue;
        UserSelected[static_cast<size_t>(i)] = true;
        // Filled in step with `rows`, so row n of the list is user row_user_[n - 1]. If users 2
        // and 5 match, a click on the second row leads to user 5. Sorting the list would break
        // this link.
        row_user_.push_back(i);
        // The leading empty text belongs to the hidden column 0.
        rows << new QTreeWidgetItem({QString(), At(u.UserID, i), At(u.DisplayName, i)});
    }
    ListViewUser->clear();
    ListViewUser->addTopLevelItems(rows);
    SSPanelSelectedNum->setText(Text(39) + QStringLiteral(" : ") + QString::number(rows.size()));
    DisplayAll();
}

// The result rows read the sheet, which goes before the list does.
F_TAttendance::~F_TAttendance() {
    ListViewResult->clear();
}

// Brings buttons and dates in line with the lists. The start date is never moved; the end gives
// way when the period is reversed or too long.
void F_TAttendance::DisplayAll() {
    cmdSearch->setEnabled(ListViewUser->topLevelItemCount() > 0);
    cmdExcel->setEnabled(ListViewResult->topLevelItemCount() > 0);
    const QDate start = DTPickerStart->date();
    QDate end = DTPickerEnd->date();
    // Both days belong to the period, so the difference may be one less than the limit: were the
    // limit 31, a start on 1 March would allow an end on 31 March.
    if (start.daysTo(end) > attendance::kSimpleMaxDays - 1)
        end = start.addDays(attendance::kSimpleMaxDays - 1);
    else if (end < start)
        end = start;
    {
        // Setting the date would otherwise emit dateChanged and enter DisplayAll again.
        const QSignalBlocker blocker(DTPickerEnd);
        DTPickerEnd->setDate(end);
    }
    // Forgets the click but not its effect: once a search has narrowed UserSelected, it stays
    // narrowed until SelectionPerson runs.
    ClickedUserRow = 0;
}

attendance::SimpleAttendanceParams F_TAttendance::Params() const {
    attendance::SimpleAttendanceParams p;
    p.start = DTPickerStart->date();
    p.end = DTPickerEnd->date();
    // Each side pairs a function key with a controller; a list left on "All" gives no value.
    p.in = {Choice(ComboAttFKey), Choice(ComboAttController)};
    p.out = {Choice(ComboLeaFkey), Choice(ComboLeaController)};
    // Seconds since midnight: 09:00 gives 9 * 3600 = 32400. The lower bound of 0 covers a list
    // without a current item, whose index is -1.
    p.typical_in = std::max(CboTypicalH->currentIndex(), 0) * 3600 +
                   std::max(CboTypicalM->currentIndex(), 0) * 60;
    p.typical_out = std::max(CboLTypicalH->currentIndex(), 0) * 3600 +
                    std::max(CboLTypicalM->currentIndex(), 0) * 60;
    p.week_day = CheckWeekDay->isChecked();
    return p;
}

void F_TAttendance::cmdSearch_Click() {
    // Turned off before events are processed below, so a second click waiting there finds the
    // button disabled. DisplayAll turns it on again at the end.
    cmdSearch->setEnabled(false);
    cmdExcel->setEnabled(false);
    // Taken before events are processed, so the search uses the settings as they stood at the
    // click.
    const attendance::SimpleAttendanceParams params = Params();
    ListViewResult->clear();
    LabelStatus->clear();
    // Lets the emptied list and the disabled buttons be painted before the search occupies this
    // thread.
    QApplication::processEvents();

    // A clicked row narrows the selection to its user until the list is rebuilt.
    if (ClickedUserRow > 0 && static_cast<size_t>(ClickedUserRow) <= row_user_.size()) {
        // Row numbers count from 1 and the vector from 0, so clicked row 3 reads entry 2; the test
        // above keeps the index in range.
        const int user = row_user_[static_cast<size_t>(ClickedUserRow) - 1];
        std::fill(UserSelected.begin(), UserSelected.end(), false);
        if (static_cast<size_t>(user) < UserSelected.size())
            UserSelected[static_cast<size_t>(user)] = true;
    }
    // User numbers in ascending order, starting at 1 because slot 0 is not a user.
    std::vector<int> selected;
    for (size_t i = 1; i < UserSelected.size(); ++i)
        if (UserSelected[i]) selected.push_back(static_cast<int>(i));

    // The rows themselves stay in Sheet; the result carries their number, the skipped count and
    // any error.
    const attendance::SimpleAttendanceResult result =
        Sheet.Search(params, attendance::SimpleAttendanceInputs::FromProgram(), selected, *this);
    // On failure the list stays empty, and the same error goes to the status line, the log and a
    // message box.
    if (!result.ok) {
        LabelStatus->setText(result.error);
        mdl_function::fnc_ErrorLog({0, result.error, QStringLiteral("Portora_DUZE")}, kPosition);
        ShowMessage(QStringLiteral("[ERROR] History DataBase error message:") + result.error,
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
    } else {
        // Added at once: rows one by one would redraw the list for each.
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<qsizetype>(result.rows));
        // An item keeps only its row number here, and the list owns the items once they are added.
        for (size_t r = 0; r < result.rows; ++r) rows << new ResultItem(Sheet, r);
        ListViewResult->addTopLevelItems(rows);
        // Skipped lines do not make the search fail: the rows stay listed, and the count goes to
        // the status line and the log without a message box.
        if (result.skipped > 0) {
            const QString text =
                QStringLiteral(
                    "%1 history lines passed over: fewer than 11 fields, or a time "
                    "that is not HH:NN:SS")
                    .arg(result.skipped);
            LabelStatus->setText(text);
            mdl_function::fnc_ErrorLog({0, text, QStringLiteral("Portora_DUZE")}, kPosition);
        }
    }
    // Needed after success and failure alike, since both buttons were turned off at the start;
    // export comes back only if rows were listed.
    DisplayAll();
}

void F_TAttendance::cmdClear_Click() {
    // Empties only the list: Sheet keeps its rows and the status line its text. DisplayAll then
    // disables the export.
    ListViewResult->clear();
    DisplayAll();
}

// Moves the bar in about twenty steps. With a maximum of 1000 the step is 1000 / 20 = 50, so 49 is
// passed over and 50 is shown; with a maximum of 7 the quotient 0 is raised to 1, which shows each
// value and avoids a remainder by zero.
void F_TAttendance::SetProgress(int maximum, int value) {
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so the top is at least 1.
    const int top = std::max(maximum, 1);
    if (ProgressBar1->maximum() != top) ProgressBar1->setRange(0, top);
    // Each step repaints at once; a step per user would cost more than the user's rows.
    if (value <= 0 || value >= maximum || value % std::max(maximum / 20, 1) == 0)
        ProgressBar1->setValue(value);
}
