/*
 * Asks for one user and a period for a report. Ticking a user writes ReportUser to the caller's
 * params at once, while the period and the accepted mark are written on OK. The check boxes act as
 * a single choice, kept so by ListUser_ItemCheck.
 */
#include "attendance/f_tsaparap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "attendance/report_period.h"
#include "attendance/timeshift_engine.h"
#include "attendance/user_time_shift.h"
#include "config/form_font.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"
#include "config/number_text.h"
#include "data/user_lookup.h"
#include "data/user_table.h"

namespace {

// Titles in the order of the row cells: ID, name, department, position, shift. ListUser_ItemCheck
// reads cells 0 and 1, so these two must stay in place.
constexpr int kColumnTexts[5] = {105, 102, 125, 126, 254};
constexpr int kColumnWidths[5] = {15, 30, 20, 20, 14};

// Gives an empty text when the column is shorter than the user count, so the row is still listed.
QString At(const members::UserTable::Column& column, int i) {
    return static_cast<size_t>(i) < column.size() ? column[static_cast<size_t>(i)] : QString();
}

}  // namespace

F_TSAParaP::F_TSAParaP(attendance::TimeShiftReportParams& params, QWidget* parent)
    : QDialog(parent), params_(params) {
    setObjectName(QStringLiteral("F_TSAParaP"));
    auto* grid = new QGridLayout(this);
    Period = new ReportPeriod(this, grid);
    SSPanelSelectUser = new QLabel(this);
    SSPanelSelectUser->setObjectName(QStringLiteral("SSPanelSelectUser"));
    SSPanelSelectUser->setFrameShape(QFrame::Panel);
    ListUser = new QTreeWidget(this);
    ListUser->setObjectName(QStringLiteral("ListUser"));
    ListUser->setRootIsDecorated(false);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    grid->addWidget(SSPanelSelectUser, 0, 2);
    grid->addWidget(ListUser, 1, 2, 4, 1);
    grid->addWidget(cmdOK, 5, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);  // the user list takes the height, not the headings
    resize(820, 420);

    Mod_MutiLanguage::SetLanguage_TSAParaP(this);
    ApplyFormFont(this);
    attendance::TimeShiftReportParams& p = params_;
    // Both are cleared on opening, so neither an earlier user nor an earlier OK carries over.
    p.ReportAccepted = 0;
    p.ReportUser = 0;
    QStringList titles;
    for (int n : kColumnTexts) titles << Mod_LanguageTable::LanguageTable()[static_cast<size_t>(n)];
    ListUser->setHeaderLabels(titles);
    // Shares of a nominal 560 pixels: the name column gets 560 * 30 / 100 = 168.
    for (int c = 0; c < 5; ++c) ListUser->setColumnWidth(c, 560 * kColumnWidths[c] / 100);
    const members::UserTable& u = members::Users();
    const std::vector<QString>& shifts = attendance::UserTimeShift();
    for (int i = 1; i <= u.UserTableCount; ++i) {
        // A missing shift, or text that isn't a number from 1 to kTimeShifts, gives no value, and
        // the shift cell stays empty.
        const auto shift = NumberText::StrictInt(
            (static_cast<size_t>(i) < shifts.size() ? shifts[static_cast<size_t>(i)] : QString())
                .toStdString(),
            1, kTimeShifts);
        auto* row = new QTreeWidgetItem(
            {At(u.UserID, i), At(u.DisplayName, i), At(u.Department, i), At(u.Position, i),
             shift ? Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(*shift)] : QString()});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        ListUser->addTopLevelItem(row);
    }
    Period->CheckYesterday->setChecked(true);
    Period->DisplayAll();

    // Connected after the rows are filled, so building the list doesn't count as a choice. Only
    // column 0 has the check box.
    connect(ListUser, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (column == 0) ListUser_ItemCheck(row);
    });
    connect(ListUser->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { Mod_GeneralFun::fnc_ListViewSort(ListUser, section); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
}

// Ticks the changed row and unticks the others, so clicking the ticked row again leaves it ticked.
void F_TSAParaP::ListUser_ItemCheck(QTreeWidgetItem* clicked) {
    // Checking the rows reports them changed again.
    if (checking_) return;
    // Stays set while the loop runs; without it each setCheckState that changes a row would start
    // this method again.
    checking_ = true;
    const QString id = clicked->text(0);
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = ListUser->topLevelItem(r);
        row->setCheckState(0, row->text(0) == id ? Qt::Checked : Qt::Unchecked);
    }
    checking_ = false;
    cmdOK->setEnabled(true);
    SSPanelSelectUser->setText(QStringLiteral("User: ") + id + u'(' + clicked->text(1) + u')');
    // Looked up by ID, because sorting by a header moves the rows and a row's position no longer
    // gives the user index.
    params_.ReportUser = static_cast<int16_t>(members::FindUser(id));
}

// The user is already in params_ from the tick, so only the period and the accepted mark are
// added.
void F_TSAParaP::cmdOK_Click() {
    Period->Store(params_);
    params_.ReportAccepted = 1;
    accept();
}
