/*
 * Lists the users with their time shift and gives the checked ones a new shift. Form_Load builds
 * one row per user from the user table and the shift numbers of attendance::UserTimeShift, which
 * run parallel to it by user number. The button then takes each checked row, finds its user by ID,
 * writes the shift number to the file and, if that worked, updates the shared list and the row.
 * Checked rows are shown in blue, and the column widths follow the width of the list.
 */
#include "attendance/f_tsauserset.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "attendance/user_time_shift.h"
#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"
#include "config/number_text.h"
#include "data/user_lookup.h"
#include "data/user_table.h"

namespace {

constexpr int kColumns = 5;
constexpr int kShiftColumn = 4;
// Indexes into the language table, in the order in which Form_Load puts the texts into a row.
constexpr int kColumnTexts[kColumns] = {105, 102, 125, 126, 254};
// The shares add up to 99, so the columns stay just inside the list: a width of 700 gives 105,
// 210, 140, 140 and 98, together 693.
constexpr int kColumnPercent[kColumns] = {15, 30, 20, 20, 14};

// Turns the stored text into the shift's current name: "7" gives TSName[7]. Text that is no number
// from 1 to 10 gives an empty name, which also keeps the index inside the array.
QString ShiftName(const QString& shift) {
    const auto n = NumberText::StrictInt(shift.toStdString(), 1, kTimeShifts);
    return n ? Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(*n)] : QString();
}

// A column may be shorter than UserTableCount says; the missing entries then show as empty cells.
QString At(const members::UserTable::Column& column, int i) {
    return static_cast<size_t>(i) < column.size() ? column[static_cast<size_t>(i)] : QString();
}

}  // namespace

F_TSAUserSet::F_TSAUserSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TSAUserSet"));
    ListUser = new QTreeWidget(this);
    ListUser->setObjectName(QStringLiteral("ListUser"));
    ListUser->setRootIsDecorated(false);
    ListUser->setColumnCount(kColumns);
    ListUser->header()->setSectionsClickable(true);
    CboTimeShift = new QComboBox(this);
    CboTimeShift->setObjectName(QStringLiteral("CboTimeShift"));
    cmdChangeTimeShift = new QPushButton(this);
    cmdChangeTimeShift->setObjectName(QStringLiteral("cmdChangeTimeShift"));
    // Otherwise Enter elsewhere in the dialog could press this button and change the checked
    // users.
    cmdChangeTimeShift->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CboTimeShift, 1);
    bottom->addWidget(cmdChangeTimeShift);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListUser);
    layout->addLayout(bottom);
    ListUser->installEventFilter(this);
    resize(720, 480);

    Form_Load();
    connect(ListUser->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListUser, section); });
    connect(CboTimeShift, &QComboBox::currentIndexChanged, this, [this] { CboTimeShift_Click(); });
    connect(ListUser, &QTreeWidget::itemChanged, this, [this] { ListUser_ItemCheck(); });
    connect(cmdChangeTimeShift, &QPushButton::clicked, this,
            [this] { cmdChangeTimeShift_Click(); });
}

void F_TSAUserSet::Form_Load() {
    Mod_MutiLanguage::SetLanguage_TSAUserSet(this);
    ApplyFormFont(this);
    const TimeShiftConfig& c = Mod_TSAIniFile::TimeShift();
    CboTimeShift->clear();
    CboTimeShift->addItem(QStringLiteral("---"));
    // "---" is item 0, so item t is shift t, and cmdChangeTimeShift_Click can use the index as the
    // shift number.
    for (int t = 1; t <= kTimeShifts; ++t) CboTimeShift->addItem(c.TSName[t]);
    CboTimeShift->setCurrentIndex(0);
    cmdChangeTimeShift->setEnabled(false);

    ListUser->clear();
    QStringList titles;
    for (int n : kColumnTexts) titles << Mod_LanguageTable::LanguageTable()[static_cast<size_t>(n)];
    ListUser->setHeaderLabels(titles);
    const members::UserTable& u = members::Users();
    const std::vector<QString>& shifts = attendance::UserTimeShift();
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= u.UserTableCount; ++i) {
        auto* row = new QTreeWidgetItem(
            {At(u.UserID, i), At(u.DisplayName, i), At(u.Department, i), At(u.Position, i),
             ShiftName(static_cast<size_t>(i) < shifts.size() ? shifts[static_cast<size_t>(i)]
                                                              : QString())});
        // The flags and the check state are set before the row joins the tree, so building the
        // list reports no item changes.
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        rows << row;
    }
    ListUser->addTopLevelItems(rows);
}

bool F_TSAUserSet::eventFilter(QObject* watched, QEvent* event) {
    // The widths are shares of the list's own width, whatever the form's layout gives it.
    if (watched == ListUser && event->type() == QEvent::Resize) {
        const int width = static_cast<QResizeEvent*>(event)->size().width();
        for (int c = 0; c < kColumns; ++c)
            ListUser->setColumnWidth(c, width * kColumnPercent[c] / 100);
    }
    return QDialog::eventFilter(watched, event);
}

void F_TSAUserSet::CboTimeShift_Click() {
    cmdChangeTimeShift->setEnabled(CboTimeShift->currentIndex() > 0);
}

// The whole list is recoloured because the handler is not told which item changed. A text set by
// cmdChangeTimeShift_Click also ends up here and just gets the same colours again.
void F_TSAUserSet::ListUser_ItemCheck() {
    // Recolouring changes the items, which reports them changed once more.
    if (recolouring_) return;
    recolouring_ = true;
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = ListUser->topLevelItem(r);
        const QBrush brush(row->checkState(0) == Qt::Checked ? Qt::blue : Qt::black);
        for (int c = 0; c < kColumns; ++c) row->setForeground(c, brush);
    }
    recolouring_ = false;
}

void F_TSAUserSet::cmdChangeTimeShift_Click() {
    const int shift = CboTimeShift->currentIndex();
    // Item 0 and an empty selection mean no shift; the upper bound keeps the TSName index below
    // valid.
    if (shift < 1 || shift > kTimeShifts) return;
    const QString value = QString::number(shift);
    const members::UserTable& u = members::Users();
    std::vector<QString>& shifts = attendance::UserTimeShift();
    QStringList failed;
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = ListUser->topLevelItem(r);
        if (row->checkState(0) != Qt::Checked) continue;
        // The row number is not used as the user number: the ID still finds the user when the rows
        // are in another order or the user table has changed.
        const int i = members::FindUser(row->text(0));
        if (i == 0) continue;  // removed meanwhile: the other checked users still change
        // The file comes first. If the write fails, the shared list and the row keep the old
        // shift, and the ID is collected for one message after the loop instead of one per user.
        if (!Mod_TSAIniFile::WriteIniATT(QStringLiteral("USERTIMESHIFT"), u.UserID[i], value)) {
            failed << u.UserID[i];
            continue;
        }
        // The shift list can be shorter than the user table. For user 12 and a list of 5 it grows
        // to 13 elements, the new ones in between being empty, which means no shift.
        if (shifts.size() <= static_cast<size_t>(i)) shifts.resize(static_cast<size_t>(i) + 1);
        shifts[static_cast<size_t>(i)] = value;
        row->setText(kShiftColumn, Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(shift)]);
    }
    if (!failed.isEmpty())
        ShowMessage(QStringLiteral("[ERROR] ATTSetup.INI could not be written; unchanged: ") +
                        failed.join(QStringLiteral(", ")),
                    QStringLiteral("ERROR"), MsgButtons::Ok, MsgIcon::Critical);
}
