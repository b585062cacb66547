/*
 * Searches the access events of a period and lists those that pass the ticked filters. Form_Load
 * fills the five tick lists from the shared tables and settings, and Filter turns the ticks and
 * time boxes into the AccessReportFilter that cmdSearch_Click hands to SearchAccessReport. Each
 * list starts with an item that stands for everything, so the entries proper begin at row 1. The
 * buttons, progress bar and result list come from SearchWindowFrame, which has to create them
 * before Form_Load and the connections use them.
 */
#include "attendance/f_tsaviewevent.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"
#include "config/setup_config.h"
#include "config/tick_list.h"
#include "data/site_tables.h"
#include "data/user_table.h"

namespace {

using Mod_LanguageTable::Text;

// Shares of 110.
constexpr ResultColumn kColumns[attendance::kAccessReportColumns] = {
    {"LVEventType", 6, 153},   {"LVDate", 15, 169}, {"LVPlace", 10, 193},
    {"LVEvent", 10, 155},      {"LVID", 11, 105},   {"LVName", 11, 102},
    {"LVDepartment", 11, 125}, {"LVCMode", 11, 94}, {"LVDState", 7, 154},
    {"LVFuncCode", 7, 158},    {"LVDesc", 11, 215}};

}  // namespace

F_TSAViewEvent::F_TSAViewEvent(QWidget* parent) : QDialog(parent), SearchWindowFrame(this) {
    setObjectName(QStringLiteral("F_TSAViewEvent"));

    const SearchPeriodControls period = MakeSearchPeriod(this, QStringLiteral("Frame1"));
    QGroupBox* dates = period.frame;
    DTPickerStart = period.start;
    DTPickerEnd = period.end;
    CboStimeH = period.start_hour;
    CboStimeM = period.start_minute;
    CboEtimeH = period.end_hour;
    CboEtimeM = period.end_minute;
    // The cast relies on MakeSearchPeriod laying out its frame with a QGridLayout.
    static_cast<QGridLayout*>(dates->layout())->setRowStretch(4, 1);

    // AddTabbedList sets the list pointer passed to it and returns the tab widget around it; until
    // then both members are null.
    SSTab_Menu21 = AddTabbedList(ListTimeShift, "SSTab_Menu21", "ListTimeShift", 2);
    SSTab1 = AddTabbedList(ListPlace, "SSTab1", "ListPlace", 2);
    SSTab3 = AddTabbedList(ListDep, "SSTab3", "ListDep", 2);
    SSTab2 = AddTabbedList(ListPos, "SSTab2", "ListPos", 2);
    SSTab4 = AddTabbedList(ListFkey, "SSTab4", "ListFkey", 2);
    AddButtons(false);
    ListEvent = AddResultList(QStringLiteral("ListEvent"), QStringLiteral("1"));
    LayOutBesideButtons(dates);
    resize(1180, 700);

    // Runs after the controls exist and before the connections, so filling the lists does not set
    // off the handlers below.
    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    for (QListWidget* list : {ListTimeShift, ListPlace, ListDep, ListPos, ListFkey})
        connect(list, &QListWidget::itemChanged, this,
                [list](QListWidgetItem* item) { TickList::ApplyAllRule(list, list->row(item)); });
    connect(ListEvent->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListEvent, section); });
}

void F_TSAViewEvent::Form_Load() {
    Mod_MutiLanguage::SetLanguage_TSAViewEvent(this);
    ApplyFormFont(this);

    // The shares in kColumns add up to the 110 given here; a changed share needs the total changed
    // with it.
    SetResultColumns(kColumns, 110);
    SizeColumns();

    const QSignalBlocker b0(ListTimeShift), b1(ListPlace), b2(ListDep), b3(ListPos), b4(ListFkey);
    // The first item of every list is added ticked and the others unticked, so a newly opened
    // dialog leaves nothing out.
    TickList::Add(ListTimeShift, Text(99) + u' ' + Text(254), true);
    // Always ten shifts, whatever TotalTS says: item n is shift n.
    for (int n = 1; n <= kTimeShifts; ++n)
        TickList::Add(ListTimeShift, Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(n)],
                      false);
    TickList::Add(ListPlace, Text(99) + u' ' + Text(193), true);
    const site::ControllerTable& c = site::Controllers();
    // Bounds the loop by the size of the controller table, whatever count the table carries.
    const int controllers = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    for (int k = 1; k <= controllers; ++k) TickList::Add(ListPlace, c.ControllerName[k], false);
    const members::UserTable& t = members::Users();
    // Element 0 is no user, so a column of 41 elements holds 40: with a count of 50, 40 users are
    // read.
    const int users = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    TickList::Add(ListDep, Text(99) + u' ' + Text(125), true);
    TickList::AddDistinct(ListDep, t.Department, users);
    TickList::Add(ListPos, Text(99) + u' ' + Text(126), true);
    TickList::AddDistinct(ListPos, t.Position, users);
    TickList::Add(ListFkey, Text(99) + u' ' + Text(159), true);
    for (int n = 1; n <= kFunctionKeys; ++n)
        TickList::Add(ListFkey, Setup().FunctionKeyNames[static_cast<size_t>(n)], false);

    // The default period runs from yesterday to today with a daily window of 00:00 to 23:59.
    DTPickerStart->setDate(QDate::currentDate().addDays(-1));
    DTPickerEnd->setDate(QDate::currentDate());
    CboStimeH->setCurrentIndex(0);
    CboStimeM->setCurrentIndex(0);
    CboEtimeH->setCurrentIndex(23);
    CboEtimeM->setCurrentIndex(59);
}

void F_TSAViewEvent::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list has its width only once the layout has placed it.
    layout()->activate();
    SizeColumns();
}

void F_TSAViewEvent::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SizeColumns();
}

void F_TSAViewEvent::SizeColumns() {
    // The viewport's width leaves out the frame and a vertical scroll bar, so the columns share
    // the space that really shows them.
    SizeResultColumns(ListEvent->viewport()->width());
}

attendance::AccessReportFilter F_TSAViewEvent::Filter() const {
    attendance::AccessReportFilter f;
    // The list indexes are the hour and the minute themselves: 08:30 gives 8 * 60 + 30 = 510, and
    // the default end 23:59 gives 1439.
    f.start_minute = CboStimeH->currentIndex() * 60 + CboStimeM->currentIndex();
    f.end_minute = CboEtimeH->currentIndex() * 60 + CboEtimeM->currentIndex();
    // Each criterion goes out in two parts: whether row 0, the item for everything, is ticked, and
    // which entries are ticked.
    f.all_places = TickList::IsTicked(ListPlace, 0);
    f.places = TickList::TickedTexts(ListPlace);
    f.all_departments = TickList::IsTicked(ListDep, 0);
    f.departments = TickList::TickedTexts(ListDep);
    f.all_shifts = TickList::IsTicked(ListTimeShift, 0);
    // Shifts go by row number, since item n is shift n; two shifts with the same name stay apart.
    // Places, departments and positions go by their text.
    f.shifts = TickList::TickedRows(ListTimeShift);
    f.all_positions = TickList::IsTicked(ListPos, 0);
    f.positions = TickList::TickedTexts(ListPos);
    f.all_function_keys = TickList::IsTicked(ListFkey, 0);
    // By number: two keys may share a name, and the key's name is what the event holds.
    for (int n : TickList::TickedRows(ListFkey))
        f.function_keys << Setup().FunctionKeyNames[static_cast<size_t>(n)];
    return f;
}

// Flag 1 means idle; any other value puts the window into its searching state.
void F_TSAViewEvent::AllButtons_Control(int flag) {
    SetSearching(flag != 1);
}

void F_TSAViewEvent::cmdSearch_Click() {
    AllButtons_Control(0);
    // Cleared before the search, so after a failure the list is empty and RowCount gives 0.
    row_count_ = 0;
    ListEvent->clear();
    const QDate start = DTPickerStart->date(), end = DTPickerEnd->date();
    // Both end days count: from the 1st to the 3rd is 2 + 1 = 3 steps. With the end before the
    // start the range is left alone, since the day before would give 0 to 0, which Qt draws as a
    // busy bar.
    if (end >= start) {
        ProgressBar1->setRange(0, static_cast<int>(start.daysTo(end)) + 1);
        ProgressBar1->setValue(0);
    }
    const attendance::AccessReportResult result = attendance::SearchAccessReport(
        start, end, Filter(), Setup().DatabaseType, [this] { StepProgress(); });
    if (result.failed) {
        // Rows up to the failure would pass for the whole range: none are shown.
        LabelPercent->setText(QStringLiteral(" Search failed : ") + result.error);
        mdl_function::fnc_ErrorLog({0, result.error, QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_TSAViewEvent - cmdSearch_Click_err"));
        // The failure path leaves early and so has to release the buttons itself, here before the
        // message box waits for the operator.
        AllButtons_Control(1);
        ShowMessage(result.error, QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    AddResultRows(result.rows);
    row_count_ = static_cast<int>(result.rows.size());

    // Fills the bar however many steps the search reported.
    ProgressBar1->setValue(ProgressBar1->maximum());
    QString status = QStringLiteral(" Search Result : ") + QString::number(row_count_);
    if (result.skipped > 0)
        status += QStringLiteral("  (%1 unreadable events skipped)").arg(result.skipped);
    LabelPercent->setText(status);
    // Only paint: the filters must not change under the result.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    AllButtons_Control(1);
}
