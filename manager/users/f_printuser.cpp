/*
 * Lets the operator narrow the user table with three tick lists and shows the matching users in a
 * result list. The constructor builds the window with the help of the shared search frame,
 * Form_Load fills the lists from the table, and a changed tick runs ComponentDisplay, which
 * decides whether Search and Print can be pressed. A search walks the table once, counts its hits
 * in found_ and hands the rows over together. Entry 0 of a tick list stands for all, and the user
 * list otherwise follows the table's numbering from 1.
 */
#include "users/f_printuser.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/tick_list.h"
#include "data/user_table.h"

namespace {

using Mod_LanguageTable::Text;

// Shares of 105.
constexpr ResultColumn kColumns[] = {
    {"LVUserID", 10, 105},      {"LVName", 25, 102},       {"LVCompanyID", 11, 124},
    {"LVSex", 10, 133},         {"LVDepartment", 12, 125}, {"LVPostion", 12, 126},
    {"LVMobilePhone", 12, 141}, {"LVEngagedDay", 11, 128},
};

// The codes are the item positions of the user editor's ComboSex, whose three texts stand in the
// same order.
QString Gender(const QString& sex) {
    if (sex == QLatin1String("0")) return Text(37);
    if (sex == QLatin1String("1")) return Text(134);
    if (sex == QLatin1String("2")) return Text(135);
    return sex;  // a value the editor does not write is shown as it stands
}

constexpr auto AddCheck = TickList::Add;
using TickList::AnyTicked;
constexpr auto Ticked = TickList::IsTicked;

// The ticked entries 1.. of a value list; entry 0 ("All") is asked apart.
QSet<QString> TickedValues(const QListWidget* list) {
    // Departments and positions are matched by text: their lists hold distinct values, so a row
    // number there says nothing about a user number.
    QSet<QString> values;
    for (int i = 1; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) values.insert(list->item(i)->text());
    return values;
}

}  // namespace

F_PrintUser::F_PrintUser(QWidget* parent) : QDialog(parent), SearchWindowFrame(this) {
    setObjectName(QStringLiteral("F_PrintUser"));
    // Fixed, without minimise, maximise or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    AddButtons(true);
    ListUser = AddFramedList("Frame1_0", "ListUser", 2, -1);
    ListDepartment = AddFramedList("Frame1_2", "ListDepartment", 1, -1);
    ListPosition = AddFramedList("Frame1_3", "ListPosition", 1, -1);
    ListView1 = AddResultList(QStringLiteral("ListView1"), QStringLiteral("1"));

    auto* status = new QVBoxLayout;
    status->addWidget(LabelPercent);
    status->addWidget(ProgressBar1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(cmdSearch);
    top->addWidget(cmdPrint);
    top->addLayout(status, 1);
    top->addWidget(cmdCancel);
    auto* lists = new QHBoxLayout;
    for (const auto& [box, stretch] : Filters()) lists->addWidget(box, stretch);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 2);
    layout->addWidget(ListView1, 3);
    setFixedSize(900, 640);

    // The lists are filled before the signals are connected; Form_Load sets the button states
    // itself at its end.
    Form_Load();

    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    for (QListWidget* list : {ListUser, ListDepartment, ListPosition})
        connect(list, &QListWidget::itemChanged, this, [this] { ComponentDisplay(); });
    // Qt counts header sections from 0, while the column handler counts from 1.
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListView1_ColumnClick(section + 1); });
}

void F_PrintUser::Form_Load() {
    Mod_MutiLanguage::SetLanguage_PrintUser(this);
    ApplyFormFont(this);
    found_ = 0;

    ListView1->clear();
    SetResultColumns(kColumns, 105);
    SizeResultColumnsToList();

    const members::UserTable& t = members::Users();
    // Users stand at 1..count and entry 0 is not a user, hence the size less one. An empty array
    // gives -1 and the loops below do not run.
    const int count = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    // Keeps the fill from sending itemChanged for the entries; one ComponentDisplay at the end
    // does the work.
    const QSignalBlocker b1(ListUser), b2(ListDepartment), b3(ListPosition);
    AddCheck(ListUser, Text(99) + u' ' + Text(103), true);
    AddCheck(ListDepartment, Text(99) + u' ' + Text(125), true);
    AddCheck(ListPosition, Text(99) + u' ' + Text(126), true);
    // User i must land on row i, right after the "All" entry, because cmdSearch_Click asks for the
    // tick of row i to judge user i. Sorting this list or leaving a user out would break that.
    for (int i = 1; i <= count; ++i)
        AddCheck(ListUser, t.UserID[i] + QStringLiteral("  ") + t.DisplayName[i], false);
    TickList::AddDistinct(ListDepartment, t.Department, count);
    TickList::AddDistinct(ListPosition, t.Position, count);
    ComponentDisplay();
}

void F_PrintUser::ComponentDisplay() {
    // A list without a tick would let no user through, so Search needs at least one tick in all
    // three.
    cmdSearch->setEnabled(AnyTicked(ListUser) && AnyTicked(ListDepartment) &&
                          AnyTicked(ListPosition));
    cmdPrint->setEnabled(found_ > 0);
}

void F_PrintUser::cmdSearch_Click() {
    found_ = 0;
    cmdCancel->setEnabled(false);
    cmdPrint->setEnabled(false);
    cmdSearch->setEnabled(false);
    ListView1->clear();

    const members::UserTable& t = members::Users();
    const int count = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    // The extra step keeps the bar short of full until the rows are in the list: with 50 users the
    // range is 0 to 51, the loop ends at 50 and the last step follows after it.
    ProgressBar1->setRange(0, count + 1);
    ProgressBar1->setValue(0);
    LabelPercent->setText(Text(62) + QStringLiteral(" : ") + Text(89) + u' ' + Text(103) +
                          QString::number(count));
    // Only paint: the ticks must not change under the search.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const bool allUsers = Ticked(ListUser, 0);
    const bool allDepartments = Ticked(ListDepartment, 0);
    const bool allPositions = Ticked(ListPosition, 0);
    const QSet<QString> departments = TickedValues(ListDepartment);
    const QSet<QString> positions = TickedValues(ListPosition);
    // The rows are collected first and added in one call, which spares the view an update per
    // user; the list owns them from then on.
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= count; ++i) {
        ProgressBar1->setValue(i);
        // A user must pass all three filters. A ticked "All" settles its filter whatever else is
        // ticked; otherwise the user's own row, department or position must be ticked.
        if (!allUsers && !Ticked(ListUser, i)) continue;
        if (!allDepartments && !departments.contains(t.Department[i])) continue;
        if (!allPositions && !positions.contains(t.Position[i])) continue;
        rows << new QTreeWidgetItem(QStringList{t.UserID[i], t.DisplayName[i], t.CompanyID[i],
                                                Gender(t.Sex[i]), t.Department[i], t.Position[i],
                                                t.MobilePhone[i], t.EngagedDay[i]});
        ++found_;
    }
    ListView1->addTopLevelItems(rows);

    ProgressBar1->setValue(ProgressBar1->maximum());
    LabelPercent->setText(Text(28) + Text(157) + QStringLiteral(" : ") + QString::number(found_) +
                          QStringLiteral(" / ") + QString::number(count));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    cmdCancel->setEnabled(true);
    cmdPrint->setEnabled(true);
    cmdSearch->setEnabled(true);
    // Has the last word on Search and Print: a search without hits leaves Print disabled again.
    ComponentDisplay();
}

void F_PrintUser::ListView1_ColumnClick(int column) {
    SortResults(column);
}

void F_PrintUser::keyPressEvent(QKeyEvent* event) {
    // QDialog would close the window on Escape, so the key is dropped before it gets there.
    if (event->key() == Qt::Key_Escape) return;  // Exit is the way out
    QDialog::keyPressEvent(event);
}
