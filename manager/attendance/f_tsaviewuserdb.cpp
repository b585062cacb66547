/*
 * Lists the users that pass the ticked users, shifts, departments and positions. Form_Load fills
 * the tick lists once, when the dialog opens, and remembers in user_count_ how many users they
 * cover; cmdSearch_Click later walks the user table itself and tests every user against the ticks.
 * The link between the two is position: item i of ListUser is user i, and item n of ListTimeShift
 * is shift n. That order must be kept when either side changes.
 */
#include "attendance/f_tsaviewuserdb.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "attendance/user_time_shift.h"
#include "config/form_font.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"
#include "config/tick_list.h"
#include "data/user_table.h"

namespace {

using Mod_LanguageTable::Text;

// Shares in per cent.
constexpr ResultColumn kColumns[] = {{"LV1", 24, 105}, {"LV2", 15, 102}, {"LV3", 15, 254},
                                     {"LV4", 15, 125}, {"LV5", 15, 126}, {"LV6", 15, 124}};

// The user's shift number as stored; 0 when there is none.
int ShiftOf(int user) {
    // The shift list may be shorter than the user table, and toInt gives 0 for text that is no
    // number, so both cases count as no shift.
    const std::vector<QString>& shifts = attendance::UserTimeShift();
    return user < static_cast<int>(shifts.size()) ? shifts[static_cast<size_t>(user)].toInt() : 0;
}

}  // namespace

F_TSAViewUserDB::F_TSAViewUserDB(QWidget* parent) : QDialog(parent), SearchWindowFrame(this) {
    setObjectName(QStringLiteral("F_TSAViewUserDB"));

    ListUser = AddFramedList("Frame1_0", "ListUser", 3);
    ListTimeShift = AddFramedList("Frame1_1", "ListTimeShift", 2);
    ListDep = AddFramedList("Frame1_2", "ListDep", 2);
    ListPos = AddFramedList("Frame1_3", "ListPos", 2);
    AddButtons(false);
    ListResult = AddResultList(QStringLiteral("ListResult"), QStringLiteral("1"));
    LayOutBesideButtons(nullptr);
    resize(1000, 640);

    // The lists must exist before this call, and the handlers are connected after it, so that
    // filling the lists does not run them.
    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    for (QListWidget* list : {ListUser, ListTimeShift, ListDep, ListPos})
        connect(list, &QListWidget::itemChanged, this,
                [list](QListWidgetItem* item) { TickList::ApplyAllRule(list, list->row(item)); });
    connect(ListResult->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListResult, section); });
}

void F_TSAViewUserDB::Form_Load() {
    Mod_MutiLanguage::SetLanguage_TSAViewUserDB(this);
    ApplyFormFont(this);

    const QSignalBlocker b0(ListUser), b1(ListTimeShift), b2(ListDep), b3(ListPos);
    const members::UserTable& t = members::Users();
    // Element 0 is no user, so the last valid number is the size less 1. An empty column would
    // give -1, which the outer max lifts to 0.
    user_count_ =
        std::max(0, std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1));
    TickList::Add(ListUser, Text(99) + u' ' + Text(103), true);
    // Every user gets an item, in table order and without gaps: cmdSearch_Click asks for the tick
    // of item i to decide on user i.
    for (int i = 1; i <= user_count_; ++i)
        TickList::Add(ListUser,
                      t.UserID[static_cast<size_t>(i)] + QStringLiteral("  ") +
                          t.DisplayName[static_cast<size_t>(i)],
                      false);
    TickList::Add(ListTimeShift, Text(99) + u' ' + Text(254), true);
    // All ten shifts are listed, used or not, so that the row of an item is its shift number.
    for (int n = 1; n <= kTimeShifts; ++n)
        TickList::Add(ListTimeShift, Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(n)],
                      false);
    TickList::Add(ListDep, Text(99) + u' ' + Text(125), true);
    TickList::Add(ListPos, Text(99) + u' ' + Text(126), true);
    TickList::AddDistinct(ListDep, t.Department, user_count_);
    TickList::AddDistinct(ListPos, t.Position, user_count_);

    ListResult->clear();
    // The six shares add up to 99 of the 100 given here, which leaves a sliver of the width free.
    SetResultColumns(kColumns, 100);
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
    SizeResultColumns(ListResult->viewport()->width());
}

void F_TSAViewUserDB::AllButtons_Control(int flag) {
    SetSearching(flag != 1);
}

void F_TSAViewUserDB::cmdSearch_Click() {
    // Held in the searching state until the last line; an early return added in between would have
    // to release the buttons too.
    AllButtons_Control(0);
    row_count_ = 0;
    ListResult->clear();
    // The lists were filled from the table as it stood at opening; a shorter table now would
    // leave items without a user.
    const members::UserTable& t = members::Users();
    // The smaller of then and now: opened with 80 users and now 75, it walks 75; now 90, it stays
    // at 80, because the newer users have no item to tick.
    const int total = std::min<int>(
        user_count_,
        std::max(0, std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1)));
    // At least 1, because Qt shows a bar with the range 0 to 0 as busy without end.
    ProgressBar1->setRange(0, std::max(total, 1));
    ProgressBar1->setValue(0);
    LabelPercent->setText(QStringLiteral("Search User : total user") + QString::number(total));
    // Paints the new label and the emptied list before the loop; keeping user input out means the
    // ticks cannot change half way.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The ticks are read once, before the loop. Where the item for everything is ticked, the test
    // of that criterion is skipped altogether.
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
        // A user without a shift has 0 here. That number is not among the ticked shifts unless
        // item 0 is ticked, so such users are listed just when all shifts are wanted.
        const int shift = ShiftOf(i);
        // A shift above 10 has no item to tick and no name to show.
        if (!all_shifts && std::find(shifts.begin(), shifts.end(), shift) == shifts.end()) continue;
        // The whole text is compared, with the department as it is now and the list as filled at
        // opening.
        if (!all_departments && !departments.contains(t.Department[u])) continue;
        if (!all_positions && !positions.contains(t.Position[u])) continue;
        // The range check guards the name array: shift 0 and numbers above 10 give an empty cell.
        const QString shift_name =
            shift >= 1 && shift <= kTimeShifts ? names[static_cast<size_t>(shift)] : QString();
        // The texts must stand in the order of kColumns, which supplies the headings: ID, name,
        // shift, department, position, company ID.
        rows << new QTreeWidgetItem(QStringList{t.UserID[u], t.DisplayName[u], shift_name,
                                                t.Department[u], t.Position[u], t.CompanyID[u]});
    }
    // The rows are added in one call, which spares the tree an update per row; the tree owns them
    // from here on.
    ListResult->addTopLevelItems(rows);
    row_count_ = static_cast<int>(rows.size());
    LabelPercent->setText(QStringLiteral("Search Result : ") + QString::number(row_count_) +
                          QStringLiteral(" / ") + QString::number(total));
    AllButtons_Control(1);
}
