#include "attendance/f_tsaviewevent.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/list_export.h"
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

QString Text(int n) {
    return Mod_LanguageTable::LanguageTable()[static_cast<size_t>(n)];
}

struct Column {
    const char* key;
    int share;  // of 110
    int title;
};
constexpr Column kColumns[attendance::kAccessReportColumns] = {
    {"LVEventType", 6, 153},   {"LVDate", 15, 169}, {"LVPlace", 10, 193},
    {"LVEvent", 10, 155},      {"LVID", 11, 105},   {"LVName", 11, 102},
    {"LVDepartment", 11, 125}, {"LVCMode", 11, 94}, {"LVDState", 7, 154},
    {"LVFuncCode", 7, 158},    {"LVDesc", 11, 215}};

// A one-page tab holding a tick list; the tab's caption names the list.
QTabWidget* TabbedList(QListWidget*& list, const char* tab_name, const char* list_name,
                       QWidget* parent) {
    auto* tab = new QTabWidget(parent);
    tab->setObjectName(QLatin1String(tab_name));
    list = new QListWidget(tab);
    list->setObjectName(QLatin1String(list_name));
    list->setUniformItemSizes(true);
    tab->addTab(list, QString());
    return tab;
}

// Every text of a user-table column other than "None", each once, in table order.
void AddDistinct(QListWidget* list, const users::UserTable::Column& column, int count) {
    QSet<QString> seen;
    for (int i = 1; i <= count; ++i) {
        const QString& v = column[static_cast<size_t>(i)];
        if (v == QLatin1String("None") || seen.contains(v)) continue;
        seen.insert(v);
        TickList::Add(list, v, false);
    }
}

}  // namespace

F_TSAViewEvent::F_TSAViewEvent(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TSAViewEvent"));

    const SearchPeriodControls period = MakeSearchPeriod(this, QStringLiteral("Frame1"));
    QGroupBox* dates = period.frame;
    DTPickerStart = period.start;
    DTPickerEnd = period.end;
    CboStimeH = period.start_hour;
    CboStimeM = period.start_minute;
    CboEtimeH = period.end_hour;
    CboEtimeM = period.end_minute;
    static_cast<QGridLayout*>(dates->layout())->setRowStretch(4, 1);

    SSTab_Menu21 = TabbedList(ListTimeShift, "SSTab_Menu21", "ListTimeShift", this);
    SSTab1 = TabbedList(ListPlace, "SSTab1", "ListPlace", this);
    SSTab3 = TabbedList(ListDep, "SSTab3", "ListDep", this);
    SSTab2 = TabbedList(ListPos, "SSTab2", "ListPos", this);
    SSTab4 = TabbedList(ListFkey, "SSTab4", "ListFkey", this);

    cmdSearch = NamedButton(this, "cmdSearch");
    cmdPrint = NamedButton(this, "cmdPrint");
    LabelPercent = NamedLabel(this, "LabelPercent");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);

    ListEvent = ResultList(this, QStringLiteral("ListEvent"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdSearch);
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(dates);
    for (QTabWidget* t : {SSTab_Menu21, SSTab1, SSTab3, SSTab2, SSTab4}) top->addWidget(t, 2);
    top->addLayout(buttons);
    auto* status = new QHBoxLayout;
    status->addWidget(LabelPercent);
    status->addWidget(ProgressBar1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 2);
    layout->addLayout(status);
    layout->addWidget(ListEvent, 3);
    resize(1180, 700);

    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this,
            [this] { Mod_GeneralFun::fnc_ListViewToCsv(ListEvent, QStringLiteral("1")); });
    for (QListWidget* list : {ListTimeShift, ListPlace, ListDep, ListPos, ListFkey})
        connect(list, &QListWidget::itemChanged, this,
                [list](QListWidgetItem* item) { TickList::ApplyAllRule(list, list->row(item)); });
    connect(ListEvent->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListEvent, section); });
}

F_TSAViewEvent::~F_TSAViewEvent() {
    if (busy_) QApplication::restoreOverrideCursor();
}

void F_TSAViewEvent::Form_Load() {
    Mod_MutiLanguage::SetLanguage_TSAViewEvent(this);
    ApplyFormFont(this);

    QStringList titles;
    for (const Column& c : kColumns) titles << Text(c.title);
    ListEvent->setHeaderLabels(titles);
    SizeColumns();

    const QSignalBlocker b0(ListTimeShift), b1(ListPlace), b2(ListDep), b3(ListPos), b4(ListFkey);
    TickList::Add(ListTimeShift, Text(99) + u' ' + Text(254), true);
    // Always ten shifts, whatever TotalTS says: item n is shift n.
    for (int n = 1; n <= kTimeShifts; ++n)
        TickList::Add(ListTimeShift, Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(n)],
                      false);
    TickList::Add(ListPlace, Text(99) + u' ' + Text(193), true);
    const site::ControllerTable& c = site::Controllers();
    const int controllers = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    for (int k = 1; k <= controllers; ++k) TickList::Add(ListPlace, c.ControllerName[k], false);
    const users::UserTable& t = users::Users();
    const int users = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    TickList::Add(ListDep, Text(99) + u' ' + Text(125), true);
    if (users > 0) AddDistinct(ListDep, t.Department, users);
    TickList::Add(ListPos, Text(99) + u' ' + Text(126), true);
    if (users > 0) AddDistinct(ListPos, t.Position, users);
    TickList::Add(ListFkey, Text(99) + u' ' + Text(159), true);
    for (int n = 1; n <= kFunctionKeys; ++n)
        TickList::Add(ListFkey, Setup().FunctionKeyNames[static_cast<size_t>(n)], false);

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
    const int width = ListEvent->viewport()->width();
    for (int i = 0; i < attendance::kAccessReportColumns; ++i)
        ListEvent->setColumnWidth(i, width * kColumns[i].share / 110);
}

attendance::AccessReportFilter F_TSAViewEvent::Filter() const {
    attendance::AccessReportFilter f;
    f.start_minute = CboStimeH->currentIndex() * 60 + CboStimeM->currentIndex();
    f.end_minute = CboEtimeH->currentIndex() * 60 + CboEtimeM->currentIndex();
    f.all_places = TickList::IsTicked(ListPlace, 0);
    f.places = TickList::TickedTexts(ListPlace);
    f.all_departments = TickList::IsTicked(ListDep, 0);
    f.departments = TickList::TickedTexts(ListDep);
    f.all_shifts = TickList::IsTicked(ListTimeShift, 0);
    f.shifts = TickList::TickedRows(ListTimeShift);
    f.all_positions = TickList::IsTicked(ListPos, 0);
    f.positions = TickList::TickedTexts(ListPos);
    f.all_function_keys = TickList::IsTicked(ListFkey, 0);
    // By number: two keys may share a name, and the key's name is what the event holds.
    for (int n : TickList::TickedRows(ListFkey))
        f.function_keys << Setup().FunctionKeyNames[static_cast<size_t>(n)];
    return f;
}

void F_TSAViewEvent::AllButtons_Control(int flag) {
    const bool on = flag == 1;
    if (!on && !busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (on && busy_) QApplication::restoreOverrideCursor();
    busy_ = !on;
    cmdSearch->setEnabled(on);
    cmdPrint->setEnabled(on);
}

void F_TSAViewEvent::cmdSearch_Click() {
    AllButtons_Control(0);
    row_count_ = 0;
    ListEvent->clear();
    const QDate start = DTPickerStart->date(), end = DTPickerEnd->date();
    if (end >= start) {
        ProgressBar1->setRange(0, static_cast<int>(start.daysTo(end)) + 1);
        ProgressBar1->setValue(0);
    }
    const attendance::AccessReportResult result =
        attendance::SearchAccessReport(start, end, Filter(), Setup().DatabaseType, [this] {
            if (ProgressBar1->value() < ProgressBar1->maximum())
                ProgressBar1->setValue(ProgressBar1->value() + 1);
        });
    if (result.failed) {
        // Rows up to the failure would pass for the whole range: none are shown.
        LabelPercent->setText(QStringLiteral(" Search failed : ") + result.error);
        mdl_function::fnc_ErrorLog({0, result.error, QStringLiteral("Portora_DUZE")},
                                   QStringLiteral("F_TSAViewEvent - cmdSearch_Click_err"));
        AllButtons_Control(1);
        ShowMessage(result.error, QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(result.rows.size()));
    for (const QStringList& row : result.rows) rows << new QTreeWidgetItem(row);
    ListEvent->addTopLevelItems(rows);
    row_count_ = static_cast<int>(result.rows.size());

    ProgressBar1->setValue(ProgressBar1->maximum());
    QString status = QStringLiteral(" Search Result : ") + QString::number(row_count_);
    if (result.skipped > 0)
        status += QStringLiteral("  (%1 unreadable events skipped)").arg(result.skipped);
    LabelPercent->setText(status);
    // Only paint: the filters must not change under the result.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    AllButtons_Control(1);
}
