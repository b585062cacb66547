#include "attendance/f_tsaviewuserdb.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "attendance/user_time_shift.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"
#include "config/tick_list.h"
#include "data/user_table.h"

namespace {

QString Text(int n) {
    return Mod_LanguageTable::LanguageTable()[static_cast<size_t>(n)];
}

struct Column {
    const char* key;
    int share;  // per cent
    int title;
};
constexpr Column kColumns[] = {{"LV1", 24, 105}, {"LV2", 15, 102}, {"LV3", 15, 254},
                               {"LV4", 15, 125}, {"LV5", 15, 126}, {"LV6", 15, 124}};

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

// The user's shift number as stored; 0 when there is none.
int ShiftOf(int user) {
    const std::vector<QString>& shifts = attendance::UserTimeShift();
    return user < static_cast<int>(shifts.size()) ? shifts[static_cast<size_t>(user)].toInt() : 0;
}

}  // namespace

F_TSAViewUserDB::F_TSAViewUserDB(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TSAViewUserDB"));

    QGroupBox *f0 = nullptr, *f1 = nullptr, *f2 = nullptr, *f3 = nullptr;
    ListUser = FramedList(f0, "Frame1_0", "ListUser", this);
    ListTimeShift = FramedList(f1, "Frame1_1", "ListTimeShift", this);
    ListDep = FramedList(f2, "Frame1_2", "ListDep", this);
    ListPos = FramedList(f3, "Frame1_3", "ListPos", this);

    cmdSearch = NamedButton(this, "cmdSearch");
    cmdPrint = NamedButton(this, "cmdPrint");
    LabelPercent = new QLabel(this);
    LabelPercent->setObjectName(QStringLiteral("LabelPercent"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);

    ListResult = ResultList(this, QStringLiteral("ListResult"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdSearch);
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(f0, 3);
    top->addWidget(f1, 2);
    top->addWidget(f2, 2);
    top->addWidget(f3, 2);
    top->addLayout(buttons);
    auto* status = new QHBoxLayout;
    status->addWidget(LabelPercent);
    status->addWidget(ProgressBar1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 2);
    layout->addLayout(status);
    layout->addWidget(ListResult, 3);
    resize(1000, 640);

    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this,
            [this] { Mod_GeneralFun::fnc_ListViewToCsv(ListResult, QStringLiteral("1")); });
    for (QListWidget* list : {ListUser, ListTimeShift, ListDep, ListPos})
        connect(list, &QListWidget::itemChanged, this,
                [list](QListWidgetItem* item) { TickList::ApplyAllRule(list, list->row(item)); });
    connect(ListResult->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListResult, section); });
}

F_TSAViewUserDB::~F_TSAViewUserDB() {
    if (busy_) QApplication::restoreOverrideCursor();
}

void F_TSAViewUserDB::Form_Load() {
    Mod_MutiLanguage::SetLanguage_TSAViewUserDB(this);
    ApplyFormFont(this);

    const QSignalBlocker b0(ListUser), b1(ListTimeShift), b2(ListDep), b3(ListPos);
    const users::UserTable& t = users::Users();
    user_count_ =
        std::max(0, std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1));
    TickList::Add(ListUser, Text(99) + u' ' + Text(103), true);
    for (int i = 1; i <= user_count_; ++i)
        TickList::Add(ListUser,
                      t.UserID[static_cast<size_t>(i)] + QStringLiteral("  ") +
                          t.DisplayName[static_cast<size_t>(i)],
                      false);
    TickList::Add(ListTimeShift, Text(99) + u' ' + Text(254), true);
    for (int n = 1; n <= kTimeShifts; ++n)
        TickList::Add(ListTimeShift, Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(n)],
                      false);
    TickList::Add(ListDep, Text(99) + u' ' + Text(125), true);
    TickList::Add(ListPos, Text(99) + u' ' + Text(126), true);
    if (user_count_ > 0) {
        AddDistinct(ListDep, t.Department, user_count_);
        AddDistinct(ListPos, t.Position, user_count_);
    }

    ListResult->clear();
    QStringList titles;
    for (const Column& c : kColumns) titles << Text(c.title);
    ListResult->setHeaderLabels(titles);
    SizeColumns();
}

void F_TSAViewUserDB::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list has its width only once the layout has placed it.
    layout()->activate();
    SizeColumns();
}

void F_TSAViewUserDB::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SizeColumns();
}

void F_TSAViewUserDB::SizeColumns() {
    const int width = ListResult->viewport()->width();
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        ListResult->setColumnWidth(i, width * kColumns[i].share / 100);
}

void F_TSAViewUserDB::AllButtons_Control(int flag) {
    const bool on = flag == 1;
    if (!on && !busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (on && busy_) QApplication::restoreOverrideCursor();
    busy_ = !on;
    cmdSearch->setEnabled(on);
    cmdPrint->setEnabled(on);
}

void F_TSAViewUserDB::cmdSearch_Click() {
    AllButtons_Control(0);
    row_count_ = 0;
    ListResult->clear();
    // The lists were filled from the table as it stood at opening; a shorter table now would
    // leave items without a user.
    const users::UserTable& t = users::Users();
    const int total = std::min<int>(
        user_count_,
        std::max(0, std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1)));
    ProgressBar1->setRange(0, std::max(total, 1));
    ProgressBar1->setValue(0);
    LabelPercent->setText(QStringLiteral("Search User : total user") + QString::number(total));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const bool all_users = TickList::IsTicked(ListUser, 0);
    const bool all_shifts = TickList::IsTicked(ListTimeShift, 0);
    const bool all_departments = TickList::IsTicked(ListDep, 0);
    const bool all_positions = TickList::IsTicked(ListPos, 0);
    const std::vector<int> shifts = TickList::TickedRows(ListTimeShift);
    const QStringList departments = TickList::TickedTexts(ListDep);
    const QStringList positions = TickList::TickedTexts(ListPos);
    const auto& names = Mod_TSAIniFile::TimeShift().TSName;
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= total; ++i) {
        ProgressBar1->setValue(i);
        const auto u = static_cast<size_t>(i);
        if (!all_users && !TickList::IsTicked(ListUser, i)) continue;
        const int shift = ShiftOf(i);
        // A shift above 10 has no item to tick and no name to show.
        if (!all_shifts && std::find(shifts.begin(), shifts.end(), shift) == shifts.end()) continue;
        if (!all_departments && !departments.contains(t.Department[u])) continue;
        if (!all_positions && !positions.contains(t.Position[u])) continue;
        const QString shift_name =
            shift >= 1 && shift <= kTimeShifts ? names[static_cast<size_t>(shift)] : QString();
        rows << new QTreeWidgetItem(QStringList{t.UserID[u], t.DisplayName[u], shift_name,
                                                t.Department[u], t.Position[u], t.CompanyID[u]});
    }
    ListResult->addTopLevelItems(rows);
    row_count_ = static_cast<int>(rows.size());
    LabelPercent->setText(QStringLiteral("Search Result : ") + QString::number(row_count_) +
                          QStringLiteral(" / ") + QString::number(total));
    AllButtons_Control(1);
}
