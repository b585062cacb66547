/*
 * Shows the event search dialog: ticks and time boxes become a filter, and the events found fill
 * the result list. The constructor makes the widgets, lets Form_Load fill them and connects the
 * handlers afterwards. From then on a tick or a time change ends in AllDisplay, which keeps the
 * times in order and decides which buttons are enabled. A search runs on the window's thread, from
 * Filter through SearchEvents to the list. In most tick lists the row number is the index into the
 * table behind it, row 0 being the "all" row, so filling and reading them must keep the same
 * order.
 */
#include "history/f_printevent.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"
#include "config/tick_list.h"
#include "data/site_tables.h"
#include "data/user_table.h"

namespace {

using Mod_LanguageTable::Text;

// Shares of 110.
constexpr ResultColumn kColumns[history::kSearchColumns] = {
    {"LVEventType", 0, 153},   {"LVDate", 16, 169},  {"LVPlace", 13, 193},
    {"LVEvent", 12, 155},      {"LVID", 8, 98},      {"LVName", 12, 102},
    {"LVDepartment", 10, 125}, {"LVCMode", 10, 226}, {"LVDState", 7, 154},
    {"LVFuncCode", 7, 158},    {"LVDesc", 12, 215}};

// Captions of the event types 1 to 8: two texts each.
constexpr std::pair<int, int> kEventTypes[] = {{4, 1},  {4, 2}, {3, 53}, {3, 54},
                                               {3, 40}, {3, 5}, {3, 7},  {3, 6}};

constexpr auto AddCheck = TickList::Add;
using TickList::AnyTicked;
constexpr auto Ticked = TickList::IsTicked;

}  // namespace

F_PrintEvent::F_PrintEvent(QWidget* parent) : QDialog(parent), SearchWindowFrame(this) {
    setObjectName(QStringLiteral("F_PrintEvent"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const SearchPeriodControls period = MakeSearchPeriod(this, QStringLiteral("Frame2"));
    QGroupBox* dates = period.frame;
    DTPickerStart = period.start;
    DTPickerEnd = period.end;
    CboStimeH = period.start_hour;
    CboStimeM = period.start_minute;
    CboEtimeH = period.end_hour;
    CboEtimeM = period.end_minute;

    ListEventType = AddFramedList("Frame1_0", "ListEventType", 2);
    ListUser = AddFramedList("Frame1_1", "ListUser", 3);
    ListPlace = AddFramedList("Frame1_2", "ListPlace", 2);
    ListDep = AddFramedList("Frame1_3", "ListDep", 2);
    ListFkey = AddFramedList("Frame1_4", "ListFkey", 2);
    AddButtons(true);
    ListEvent = AddResultList(QStringLiteral("ListEvent"), QStringLiteral("2"));
    LayOutBesideButtons(dates);
    resize(1180, 700);

    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    for (QListWidget* list : {ListEventType, ListUser, ListPlace, ListDep, ListFkey})
        connect(list, &QListWidget::itemChanged, this,
                [this, list](QListWidgetItem* item) { List_Click(list, item); });
    for (QComboBox* box : {CboStimeH, CboStimeM, CboEtimeH, CboEtimeM})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { AllDisplay(); });
    // Sections count from 0 and the sort's columns from 1: a click on the date, section 1, sorts
    // by column 2.
    connect(ListEvent->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListEvent_ColumnClick(section + 1); });
}

void F_PrintEvent::Form_Load() {
    Mod_MutiLanguage::SetLanguage_PrintEvent(this);
    ApplyFormFont(this);

    SetResultColumns(kColumns, 110);
    SizeResultColumnsToList();
    ListEvent->setColumnHidden(0, true);

    // The blockers hold to the end of the method, so that no itemChanged handler runs while the
    // lists are half filled.
    const QSignalBlocker b0(ListEventType), b1(ListUser), b2(ListPlace), b3(ListDep), b4(ListFkey);
    // The "all" row of each list starts ticked and the others unticked, so a search in a fresh
    // window lets every value through.
    AddCheck(ListEventType, Text(99) + u' ' + Text(155), true);
    // Row i must stay item i of history::EventTypeNames, since Filter passes the row number there.
    // Reordering kEventTypes alone would search for other events than the captions say.
    for (const auto& [first, second] : kEventTypes)
        AddCheck(ListEventType, Text(first) + u' ' + Text(second), false);
    // The kinds are few and fixed: each is shown whole, the other lists share what is left.
    ListEventType->setMinimumWidth(ListEventType->sizeHintForColumn(0) +
                                   2 * ListEventType->frameWidth() +
                                   ListEventType->verticalScrollBar()->sizeHint().width());
    AddCheck(ListUser, Text(99) + u' ' + Text(103), true);
    const members::UserTable& t = members::Users();
    // Entry 0 is not a user, so the last usable index is the size less one: a count of 9 with five
    // entries gives 4. An empty table gives -1 and no rows.
    const int users = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    for (int i = 1; i <= users; ++i)
        AddCheck(ListUser, t.UserID[i] + u' ' + t.DisplayName[i], false);
    AddCheck(ListPlace, Text(99) + u' ' + Text(193), true);
    const site::ControllerTable& c = site::Controllers();
    const int controllers = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    // A controller without a name gets its row too: skipping one would shift those after it, and
    // Filter reads the name back by row number.
    for (int k = 1; k <= controllers; ++k) AddCheck(ListPlace, c.ControllerName[k], false);
    AddCheck(ListDep, Text(99) + u' ' + Text(125), true);
    // Each department is listed once, so these rows do not line up with the user table. Filter
    // therefore takes the row's text here and not an index.
    TickList::AddDistinct(ListDep, t.Department, users);
    AddCheck(ListFkey, Text(99) + u' ' + Text(159), true);
    for (int n = 1; n <= kFunctionKeys; ++n)
        AddCheck(ListFkey, Setup().FunctionKeyNames[static_cast<size_t>(n)], false);

    DTPickerStart->setDate(QDate::currentDate());
    DTPickerEnd->setDate(QDate::currentDate());
    for (QComboBox* box : {CboStimeH, CboStimeM, CboEtimeH, CboEtimeM}) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(0);
    }
    {
        // An index in these boxes is the hour or the minute itself: 23 and 59 make minute 1439,
        // the last of the day.
        const QSignalBlocker h(CboEtimeH), m(CboEtimeM);
        CboEtimeH->setCurrentIndex(23);
        CboEtimeM->setCurrentIndex(59);
    }
    // One call at the end stands in for those the blocked signals would have made, and sets the
    // buttons for the first time.
    AllDisplay();
}

// An end before the start is pulled up to it: 10:30 to 09:45 is 630 and 585, so the end becomes
// 10:30. A span over midnight can therefore not be picked.
void F_PrintEvent::AllDisplay() {
    const int start = CboStimeH->currentIndex() * 60 + CboStimeM->currentIndex();
    const int end = CboEtimeH->currentIndex() * 60 + CboEtimeM->currentIndex();
    if (end < start) {
        // Without the blockers, setting the hour would call this method again with a half-set end:
        // from 09:15 to 10:15, still before a start of 10:30.
        const QSignalBlocker h(CboEtimeH), m(CboEtimeM);
        CboEtimeH->setCurrentIndex(CboStimeH->currentIndex());
        CboEtimeM->setCurrentIndex(CboStimeM->currentIndex());
    }
    cmdPrint->setEnabled(ListEvent->topLevelItemCount() > 0);
    // A list without a tick lets nothing through, so Search waits until each of the five has one.
    cmdSearch->setEnabled(AnyTicked(ListEventType) && AnyTicked(ListUser) && AnyTicked(ListPlace) &&
                          AnyTicked(ListDep) && AnyTicked(ListFkey));
}

history::EventSearchFilter F_PrintEvent::Filter() const {
    history::EventSearchFilter f;
    f.all_types = Ticked(ListEventType, 0);
    // One ticked row can add several names: row 8 adds three.
    for (int i = 1; i < ListEventType->count(); ++i)
        if (Ticked(ListEventType, i)) f.event_names << history::EventTypeNames(i);
    f.all_users = Ticked(ListUser, 0);
    // The row number goes into the filter as the user-table index. The search looks up the ID and
    // name itself.
    for (int i = 1; i < ListUser->count(); ++i)
        if (Ticked(ListUser, i)) f.users.push_back(i);
    f.all_places = Ticked(ListPlace, 0);
    // The name comes from the controller table and not from the row, so the table must not be
    // reordered while the window is open.
    for (int i = 1; i < ListPlace->count(); ++i)
        if (Ticked(ListPlace, i)) f.places << site::Controllers().ControllerName[i];
    f.all_departments = Ticked(ListDep, 0);
    for (int i = 1; i < ListDep->count(); ++i)
        if (Ticked(ListDep, i)) f.departments << ListDep->item(i)->text();
    f.all_function_keys = Ticked(ListFkey, 0);
    for (int i = 1; i < ListFkey->count(); ++i)
        if (Ticked(ListFkey, i))
            f.function_keys << Setup().FunctionKeyNames[static_cast<size_t>(i)];
    f.start_minute = CboStimeH->currentIndex() * 60 + CboStimeM->currentIndex();
    f.end_minute = CboEtimeH->currentIndex() * 60 + CboEtimeM->currentIndex();
    return f;
}

void F_PrintEvent::cmdSearch_Click() {
    found_ = 0;
    ListEvent->clear();
    const QDate start = DTPickerStart->date(), end = DTPickerEnd->date();
    cmdCancel->setEnabled(false);
    cmdPrint->setEnabled(false);
    cmdSearch->setEnabled(false);
    // Both days count: the 1st to the 3rd gives 3 steps, a single day gives 1. With the dates
    // reversed the bar is left alone and the search returns nothing.
    if (end >= start) {
        ProgressBar1->setRange(0, static_cast<int>(start.daysTo(end)) + 1);
        ProgressBar1->setValue(0);
    }
    // StepProgress runs once per day file. A search of the table, or one that reaches the cap,
    // takes fewer steps, and the bar is set to its end afterwards.
    const history::EventSearchResult result =
        history::SearchEvents(start, end, Filter(), [this] { StepProgress(); });
    // Rows read before a database failure are listed and counted too, and the error message comes
    // on top of them.
    AddResultRows(result.rows);
    found_ = result.found;
    if (result.failed)
        ShowMessage(QStringLiteral("[ERROR] Search_SQL DataBase error MDG:") + result.error,
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
    // One log entry carries the count for the whole search, so a damaged file does not flood the
    // log.
    if (result.skipped_lines > 0)
        mdl_function::fnc_ErrorLog(
            {0,
             QStringLiteral("%1 history lines passed over: not 12 or 13 fields")
                 .arg(result.skipped_lines),
             QStringLiteral("Portora_DUZE")},
            QStringLiteral("F_PrintEvent - SearchThisFile_err"));

    ProgressBar1->setValue(ProgressBar1->maximum());
    LabelPercent->setText(Text(28) + Text(157) + QStringLiteral(" : ") + QString::number(found_));
    // Only paint: the filters must not change under the result.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    cmdCancel->setEnabled(true);
    cmdPrint->setEnabled(true);
    cmdSearch->setEnabled(true);
    // Has the last word on the buttons just enabled: after a search without hits it turns Print
    // off again.
    AllDisplay();
}

void F_PrintEvent::List_Click(QListWidget* list, QListWidgetItem* item) {
    TickList::ApplyAllRule(list, list->row(item));
    // After the rule, so that Search follows what is ticked in the end.
    AllDisplay();
}

void F_PrintEvent::ListEvent_ColumnClick(int column) {
    SortResults(column);
}

// QDialog would take Escape as reject() and close the window. Other keys keep their usual
// handling.
void F_PrintEvent::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the way out
    QDialog::keyPressEvent(event);
}
