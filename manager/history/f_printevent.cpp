#include "history/f_printevent.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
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
constexpr Column kColumns[history::kSearchColumns] = {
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

QListWidget* FramedList(QGroupBox*& frame, const char* frame_name, const char* list_name,
                        QWidget* parent) {
    frame = new QGroupBox(parent);
    frame->setObjectName(QLatin1String(frame_name));
    auto* list = new QListWidget(frame);
    list->setObjectName(QLatin1String(list_name));
    list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    return list;
}

}  // namespace

F_PrintEvent::F_PrintEvent(QWidget* parent) : QDialog(parent) {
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

    QGroupBox *f0 = nullptr, *f1 = nullptr, *f2 = nullptr, *f3 = nullptr, *f4 = nullptr;
    ListEventType = FramedList(f0, "Frame1_0", "ListEventType", this);
    ListUser = FramedList(f1, "Frame1_1", "ListUser", this);
    ListPlace = FramedList(f2, "Frame1_2", "ListPlace", this);
    ListDep = FramedList(f3, "Frame1_3", "ListDep", this);
    ListFkey = FramedList(f4, "Frame1_4", "ListFkey", this);

    cmdSearch = NamedButton(this, "cmdSearch");
    cmdPrint = NamedButton(this, "cmdPrint");
    cmdCancel = NamedButton(this, "cmdCancel");
    LabelPercent = NamedLabel(this, "LabelPercent");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);

    ListEvent = ResultList(this, QStringLiteral("ListEvent"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdSearch);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(dates);
    top->addWidget(f0, 2);
    top->addWidget(f1, 3);
    top->addWidget(f2, 2);
    top->addWidget(f3, 2);
    top->addWidget(f4, 2);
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
            [this] { Mod_GeneralFun::fnc_ListViewToCsv(ListEvent, QStringLiteral("2")); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    for (QListWidget* list : {ListEventType, ListUser, ListPlace, ListDep, ListFkey})
        connect(list, &QListWidget::itemChanged, this,
                [this, list](QListWidgetItem* item) { List_Click(list, item); });
    for (QComboBox* box : {CboStimeH, CboStimeM, CboEtimeH, CboEtimeM})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { AllDisplay(); });
    connect(ListEvent->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListEvent_ColumnClick(section + 1); });
}

void F_PrintEvent::Form_Load() {
    Mod_MutiLanguage::SetLanguage_PrintEvent(this);
    ApplyFormFont(this);

    QStringList titles;
    for (const Column& c : kColumns) titles << Text(c.title);
    ListEvent->setHeaderLabels(titles);
    if (layout()) layout()->activate();  // the list's width is known from here
    const int width = ListEvent->width() - 2 * ListEvent->frameWidth();
    for (int i = 0; i < history::kSearchColumns; ++i)
        ListEvent->setColumnWidth(i, width * kColumns[i].share / 110);
    ListEvent->setColumnHidden(0, true);

    const QSignalBlocker b0(ListEventType), b1(ListUser), b2(ListPlace), b3(ListDep), b4(ListFkey);
    AddCheck(ListEventType, Text(99) + u' ' + Text(155), true);
    for (const auto& [first, second] : kEventTypes)
        AddCheck(ListEventType, Text(first) + u' ' + Text(second), false);
    AddCheck(ListUser, Text(99) + u' ' + Text(103), true);
    const users::UserTable& t = users::Users();
    const int users = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    for (int i = 1; i <= users; ++i)
        AddCheck(ListUser, t.UserID[i] + u' ' + t.DisplayName[i], false);
    AddCheck(ListPlace, Text(99) + u' ' + Text(193), true);
    const site::ControllerTable& c = site::Controllers();
    const int controllers = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    for (int k = 1; k <= controllers; ++k) AddCheck(ListPlace, c.ControllerName[k], false);
    AddCheck(ListDep, Text(99) + u' ' + Text(125), true);
    QSet<QString> seen;
    for (int i = 1; i <= users; ++i) {
        const QString& d = t.Department[i];
        if (d == QLatin1String("None") || seen.contains(d)) continue;
        seen.insert(d);
        AddCheck(ListDep, d, false);
    }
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
        const QSignalBlocker h(CboEtimeH), m(CboEtimeM);
        CboEtimeH->setCurrentIndex(23);
        CboEtimeM->setCurrentIndex(59);
    }
    AllDisplay();
}

void F_PrintEvent::AllDisplay() {
    const int start = CboStimeH->currentIndex() * 60 + CboStimeM->currentIndex();
    const int end = CboEtimeH->currentIndex() * 60 + CboEtimeM->currentIndex();
    if (end < start) {
        const QSignalBlocker h(CboEtimeH), m(CboEtimeM);
        CboEtimeH->setCurrentIndex(CboStimeH->currentIndex());
        CboEtimeM->setCurrentIndex(CboStimeM->currentIndex());
    }
    cmdPrint->setEnabled(ListEvent->topLevelItemCount() > 0);
    cmdSearch->setEnabled(AnyTicked(ListEventType) && AnyTicked(ListUser) && AnyTicked(ListPlace) &&
                          AnyTicked(ListDep) && AnyTicked(ListFkey));
}

history::EventSearchFilter F_PrintEvent::Filter() const {
    history::EventSearchFilter f;
    f.all_types = Ticked(ListEventType, 0);
    for (int i = 1; i < ListEventType->count(); ++i)
        if (Ticked(ListEventType, i)) f.event_names << history::EventTypeNames(i);
    f.all_users = Ticked(ListUser, 0);
    for (int i = 1; i < ListUser->count(); ++i)
        if (Ticked(ListUser, i)) f.users.push_back(i);
    f.all_places = Ticked(ListPlace, 0);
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
    if (end >= start) {
        ProgressBar1->setRange(0, static_cast<int>(start.daysTo(end)) + 1);
        ProgressBar1->setValue(0);
    }
    const history::EventSearchResult result = history::SearchEvents(start, end, Filter(), [this] {
        if (ProgressBar1->value() < ProgressBar1->maximum())
            ProgressBar1->setValue(ProgressBar1->value() + 1);
    });
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(result.rows.size()));
    for (const QStringList& row : result.rows) rows << new QTreeWidgetItem(row);
    ListEvent->addTopLevelItems(rows);
    found_ = result.found;
    if (result.failed)
        ShowMessage(QStringLiteral("[ERROR] Search_SQL DataBase error MDG:") + result.error,
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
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
    AllDisplay();
}

void F_PrintEvent::List_Click(QListWidget* list, QListWidgetItem* item) {
    TickList::ApplyAllRule(list, list->row(item));
    // After the rule, so that Search follows what is ticked in the end.
    AllDisplay();
}

void F_PrintEvent::ListEvent_ColumnClick(int column) {
    if (column < 1 || column >= static_cast<int>(sortOrder_.size())) return;
    int16_t& flag = sortOrder_[static_cast<size_t>(column)];
    const Qt::SortOrder order = Mod_GeneralFun::NextSortOrder(flag);
    ListEvent->sortItems(column - 1, order);
}

void F_PrintEvent::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the way out
    QDialog::keyPressEvent(event);
}
