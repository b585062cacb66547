/*
 * Runs the time-shift reports: a report button picks scope and kind, a modal dialog fills in the
 * rest of params_, and the engine's rows go into the result list. The dialogs hold a reference to
 * params_, so what they wrote is there once RunDialog returns, and ReportAccepted tells OK from a
 * dialog closed otherwise. The engine gets this window as its AttendanceView; rows gather in
 * pending_ and reach the list together after the run. DisplayAll then redraws the headings from
 * params_. Columns and shift model are set up at the first show, which also clears the list and
 * params_, so the window must be shown before a report is run.
 */
#include "attendance/f_tsaattendance.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "attendance/f_tsaparag.h"
#include "attendance/f_tsaparam.h"
#include "attendance/f_tsaparap.h"
#include "attendance/f_tsaset.h"
#include "attendance/f_tsauserset.h"
#include "attendance/f_tsaviewevent.h"
#include "attendance/f_tsaviewuserdb.h"
#include "attendance/f_tsaworksch.h"
#include "attendance/user_time_shift.h"
#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_tsainifile.h"
#include "data/user_table.h"

namespace {

// Column widths in per cent of the list's width, column 0 hidden.
constexpr int kWidths[attendance::kResultColumns + 1] = {0, 19, 9, 3, 3, 5, 5, 5, 5,
                                                         5, 5,  5, 5, 5, 5, 5, 9};

using Mod_LanguageTable::Text;

// Header labels in column order, 17 in all: the hidden column 0 without text, four single ones,
// eight from texts 263 to 270, text 271 with "-1" to "-3", and text 216. Their order must match
// kWidths and the cells that AddRow fills.
QStringList Titles() {
    QStringList t{QString(), Text(105) + QStringLiteral(" (") + Text(102) + u',' + Text(125) + u')',
                  Text(169), Text(261), Text(262)};
    for (int n = 263; n <= 270; ++n) t << Text(n);
    for (int k = 1; k <= 3; ++k) t << Text(271) + QStringLiteral("-%1").arg(k);
    t << Text(216);
    return t;
}

QLabel* Panel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

// Builds the widgets and connects them, but leaves the columns and the shift model to FirstSizing,
// since the list has no settled width before the window is shown.
F_TSAAttendance::F_TSAAttendance(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_TSAAttendance"));
    TextTime = new QLineEdit(this);
    TextTime->setObjectName(QStringLiteral("TextTime"));
    TextTime->setReadOnly(true);
    TextDate = new QLineEdit(this);
    TextDate->setObjectName(QStringLiteral("TextDate"));
    TextDate->setReadOnly(true);
    cmdExcel = NamedButton(this, QStringLiteral("cmdExcel"));
    // Slot 0 of both button arrays stays null, so a button's slot is also the index its click
    // handler receives.
    for (int i = 1; i <= 5; ++i)
        cmdMainButton[static_cast<size_t>(i)] =
            NamedButton(this, QStringLiteral("cmdMainButton_%1").arg(i));
    for (int i = 1; i <= 12; ++i)
        cmdSearch[static_cast<size_t>(i)] =
            NamedButton(this, QStringLiteral("cmdSearch_%1").arg(i));
    // Makes a tab widget with one page per inner list, the numbers being slots in buttons. Adding
    // a button to a page's layout makes that page its parent, and the stretch keeps the buttons at
    // the top.
    const auto tab = [this](const QString& name,
                            std::initializer_list<std::initializer_list<int>> pages,
                            const std::array<QPushButton*, 13>& buttons) {
        auto* t = new QTabWidget(this);
        t->setObjectName(name);
        for (const auto& page : pages) {
            auto* w = new QWidget(t);
            auto* v = new QVBoxLayout(w);
            for (int i : page) v->addWidget(buttons[static_cast<size_t>(i)]);
            v->addStretch();
            t->addTab(w, QString());
        }
        return t;
    };
    // The tab helper takes a 13-slot array, as cmdSearch is, so the five main buttons are copied
    // into one of that size.
    std::array<QPushButton*, 13> main{};
    for (int i = 1; i <= 5; ++i)
        main[static_cast<size_t>(i)] = cmdMainButton[static_cast<size_t>(i)];
    SSTab_Menu21 = tab(QStringLiteral("SSTab_Menu21"), {{1, 2, 3}}, main);
    SSTab1 = tab(QStringLiteral("SSTab1"), {{4, 5}}, main);
    // The pages run opposite to the scopes: the first holds buttons 9 to 12 (scope 3), the last 1
    // to 4 (scope 1).
    SSTab_Menu =
        tab(QStringLiteral("SSTab_Menu"), {{9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}}, cmdSearch);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    LableMessage = new QLabel(QStringLiteral("Message"), this);
    LableMessage->setObjectName(QStringLiteral("LableMessage"));

    auto* left = new QVBoxLayout;
    left->addWidget(TextTime);
    left->addWidget(TextDate);
    left->addWidget(cmdExcel);
    left->addWidget(SSTab_Menu21);
    left->addWidget(SSTab1);
    left->addWidget(SSTab_Menu);
    left->addWidget(ProgressBar1);
    left->addWidget(LableMessage);
    left->addStretch();

    auto* heading = new QGridLayout;
    for (int i = 1; i <= 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("SSPanel_Subject_%1").arg(i));
        heading->addWidget(l, i - 1, 0);
    }
    SSPanel_Title = Panel(this, QStringLiteral("SSPanel_Title"));
    SSPanel_PrintTime = Panel(this, QStringLiteral("SSPanel_PrintTime"));
    SSPanel_Users = Panel(this, QStringLiteral("SSPanel_Users"));
    SSPanel_StartDay = Panel(this, QStringLiteral("SSPanel_StartDay"));
    SSPanel_EndDay = Panel(this, QStringLiteral("SSPanel_EndDay"));
    heading->addWidget(SSPanel_Title, 0, 1, 1, 3);
    heading->addWidget(SSPanel_PrintTime, 1, 1, 1, 3);
    heading->addWidget(SSPanel_Users, 2, 1, 1, 3);
    heading->addWidget(SSPanel_StartDay, 3, 1);
    heading->addWidget(new QLabel(QStringLiteral("~"), this), 3, 2);
    heading->addWidget(SSPanel_EndDay, 3, 3);
    ListViewResult = new QTreeWidget(this);
    ListViewResult->setObjectName(QStringLiteral("ListViewResult"));
    ListViewResult->setRootIsDecorated(false);
    ListViewResult->setUniformRowHeights(true);
    auto* right = new QVBoxLayout;
    right->addLayout(heading);
    right->addWidget(ListViewResult, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(1200, 700);

    // Shorter than a second, so the clock normally doesn't skip one.
    TimerDelay800 = new QTimer(this);
    TimerDelay800->setInterval(800);

    // Form_Load
    Mod_MutiLanguage::SetLanguage_TSAAttendance(this);
    ApplyFormFont(this);

    // i is captured by value, because the loop variable is gone by the time a button is clicked.
    for (int i = 1; i <= 5; ++i)
        connect(cmdMainButton[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { cmdMainButton_Click(i); });
    for (int i = 1; i <= 12; ++i)
        connect(cmdSearch[static_cast<size_t>(i)], &QPushButton::clicked, this,
                [this, i] { cmdSearch_Click(i); });
    connect(cmdExcel, &QPushButton::clicked, this,
            [this] { Mod_GeneralFun::fnc_ListViewToCsv(ListViewResult, QStringLiteral("1")); });
    connect(TimerDelay800, &QTimer::timeout, this, [this] { TimerDelay800_Timer(); });
    TimerDelay800->start();
    // Fills the clock at once instead of leaving it empty for the first 800 ms.
    TimerDelay800_Timer();
}

void F_TSAAttendance::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FirstSizing();
}

void F_TSAAttendance::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SizeColumns();
}

// Gives each column its per cent share of the list's width, but at least its title's width. In a
// list 1000 pixels wide column 1 gets 190 and column 3 gets 30, or more if the title needs it. It
// runs on every resize, so widths dragged by hand last only until then.
void F_TSAAttendance::SizeColumns() {
    const int width = ListViewResult->width();
    const QHeaderView* header = ListViewResult->header();
    // A title longer than its column's share (Korean ones are) widens the column instead of
    // being cut; the list scrolls sideways when the columns outgrow it.
    for (int c = 0; c <= attendance::kResultColumns; ++c)
        ListViewResult->setColumnWidth(
            c, std::max(width * kWidths[c] / 100, header->sectionSizeHint(c)));
}

// Does its work once, at the first show; sized_ keeps a later hide and show from wiping the
// results and params_.
void F_TSAAttendance::FirstSizing() {
    if (sized_) return;
    sized_ = true;
    ListViewResult->clear();
    ListViewResult->setColumnCount(attendance::kResultColumns + 1);
    ListViewResult->setHeaderLabels(Titles());
    ListViewResult->setColumnHidden(0, true);
    // Forces the pending layout now, so that SizeColumns reads the list's real width and not the
    // one it had before being laid out.
    layout()->activate();
    SizeColumns();
    params_ = attendance::TimeShiftReportParams{};
    attendance::LoadTimeShiftModel();
    DisplayAll();
}

void F_TSAAttendance::TimerDelay800_Timer() {
    const QDateTime now = QDateTime::currentDateTime();
    TextTime->setText(now.toString(QStringLiteral("HH:mm:ss")));
    TextDate->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
}

// Opens one of the five editors and destroys it on return, so RunDialog must be finished with the
// dialog when it comes back. Any other index does nothing.
void F_TSAAttendance::cmdMainButton_Click(int index) {
    std::unique_ptr<QDialog> form;
    switch (index) {
        case 1:
            form = std::make_unique<F_TSASet>(this);
            break;
        case 2:
            form = std::make_unique<F_TSAWorkSch>(this);
            break;
        case 3:
            form = std::make_unique<F_TSAUserSet>(this);
            break;
        case 4:
            form = std::make_unique<F_TSAViewEvent>(this);
            break;
        case 5:
            form = std::make_unique<F_TSAViewUserDB>(this);
            break;
        default:
            return;
    }
    RunDialog(*form);
}

// Takes one report from click to headings. The old rows go before the dialog opens, so closing it
// without OK leaves an empty list and, through DisplayAll, a disabled export button.
void F_TSAAttendance::cmdSearch_Click(int index) {
    ListViewResult->clear();
    attendance::TimeShiftReportParams& p = params_;
    // Twelve buttons make three scopes of four kinds: button 7 gives scope 6 / 4 + 1 = 2 and kind
    // 6 % 4 + 1 = 3.
    p.ReportScope = static_cast<int16_t>((index - 1) / 4 + 1);
    p.ReportKind = static_cast<int16_t>((index - 1) % 4 + 1);
    std::unique_ptr<QDialog> dialog;
    // The dialog follows the scope: 1 to 4 ask for a user, 9 to 12 for a month and shift, 5 to 8
    // for a period and shift. Each constructor sets ReportAccepted to 0, so an earlier OK can't
    // count for this one.
    if (index <= 4)
        dialog = std::make_unique<F_TSAParaP>(params_, this);
    else if (index > 8)
        dialog = std::make_unique<F_TSAParaM>(params_, this);
    else
        dialog = std::make_unique<F_TSAParaG>(params_, this);
    RunDialog(*dialog);
    if (p.ReportAccepted == 1) {
        const QDateTime now = QDateTime::currentDateTime();
        p.ReportPrintTime = now.toString(QStringLiteral("yyyy-MM-dd (HH:mm:ss)"));
        ProgressBar1->setValue(0);
        Running();
    } else {
        // Scope 0 makes DisplayAll show dashes as the title, so no heading remains from a report
        // that wasn't run.
        p.ReportScope = 0;
        p.ReportKind = 0;
        p.ReportPrintTime = p.ReportStartDay = p.ReportEndDay = QStringLiteral("-----");
        LableMessage->setText(QStringLiteral("Message"));
        ProgressBar1->setValue(0);
    }
    DisplayAll();
}

// Runs the engine on params_ as they stand; the caller has to fill them and clear the list first,
// because the new rows are appended.
void F_TSAAttendance::Running() {
    pending_.clear();
    Engine.Running(params_, attendance::TimeShiftInputs::FromProgram(), *this);
    // Added at once: a year's rows one by one would redraw the list for each.
    ListViewResult->addTopLevelItems(pending_);
    // The list owns the items now; this drops only the pointers, so the next run doesn't add them
    // again.
    pending_.clear();
}

// Redraws the headings from params_ and can be called at any time, since scope, kind, user and
// shift are checked against their ranges before use.
void F_TSAAttendance::DisplayAll() {
    const attendance::TimeShiftReportParams& p = params_;
    QString title = QStringLiteral("----");
    if (p.ReportScope >= 1 && p.ReportScope <= 3) {
        const int scope_text[] = {0, 103, 152, 167};
        title = Text(scope_text[p.ReportScope]) + QStringLiteral(" (");
        // Kinds 1 to 4 map to texts 240 to 243, so button 7 (scope 2, kind 3) is titled with text
        // 152 and, in brackets, text 242.
        if (p.ReportKind >= 1 && p.ReportKind <= 4) title += Text(239 + p.ReportKind) + u')';
    }
    SSPanel_Title->setText(title);
    SSPanel_StartDay->setText(p.ReportStartDay);
    SSPanel_EndDay->setText(p.ReportEndDay);
    SSPanel_PrintTime->setText(p.ReportPrintTime);
    const members::UserTable& u = members::Users();
    if (p.ReportScope == 1) {
        // User indexes start at 1, and 0 means that none was chosen, which shows as dashes.
        const int i = p.ReportUser;
        SSPanel_Users->setText(i >= 1 && i <= u.UserTableCount
                                   ? u.UserID[static_cast<size_t>(i)] + u'(' +
                                         u.DisplayName[static_cast<size_t>(i)] + u')'
                                   : QStringLiteral("-----"));
    } else {
        const int t = p.ReportTimeShift;
        SSPanel_Users->setText(t >= 1 && t <= kTimeShifts
                                   ? Mod_TSAIniFile::TimeShift().TSName[static_cast<size_t>(t)]
                                   : QStringLiteral("-----"));
    }
    // Must come after the rows are added or cleared, as only a list with rows can be exported.
    cmdExcel->setEnabled(ListViewResult->topLevelItemCount() > 0);
}

void F_TSAAttendance::SetMessage(const QString& text) {
    LableMessage->setText(text);
}

// The range goes first because QProgressBar ignores a value outside its current range.
void F_TSAAttendance::SetProgress(int maximum, int value) {
    ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(value);
}

// Qt stacks override cursors, so each call with true needs one with false, or the wait cursor
// stays.
void F_TSAAttendance::SetBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Lets the window repaint and the clock tick while a run keeps control from the event loop.
void F_TSAAttendance::PumpEvents() {
    QApplication::processEvents();
}

// Turns an engine row into a list item. Cells start at 1 like row.text, and the hidden column 0
// stays empty.
void F_TSAAttendance::AddRow(const attendance::AttendanceRow& row) {
    auto* item = new QTreeWidgetItem;
    for (int c = 1; c <= attendance::kResultColumns; ++c) {
        item->setText(c, row.text[static_cast<size_t>(c)]);
        switch (row.colour[static_cast<size_t>(c)]) {
            case attendance::SubItemColour::Red:
                item->setForeground(c, Qt::red);
                break;
            case attendance::SubItemColour::Blue:
                item->setForeground(c, Qt::blue);
                break;
            // No foreground is set, so the cell keeps the list's own text colour.
            case attendance::SubItemColour::List:
                break;
        }
    }
    // Held back without a parent until Running hands all the rows to the list.
    pending_ << item;
}
