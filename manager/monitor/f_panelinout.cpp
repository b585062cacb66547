/*
 * Lists which building, department and room users are in, worked out from the door history, and
 * refreshes that list on a timer or when a place in the tree is clicked. The first show sets
 * everything going: DisplayTree builds the place tree and clears the state, then Run reads the
 * history into users_, Fill lists the users who match the chosen place, and DisplayAll writes the
 * titles. A row holds little more than a user index and makes its texts from the shared state when
 * the view asks, so a refresh can keep the rows. DisplayTree leaves the state empty and the last
 * run forgotten, so a Run has to follow it.
 */
#include "monitor/f_panelinout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>

#include "config/form_font.h"
#include "config/list_export.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_userinoutinifile.h"
#include "config/setup_config.h"
#include "config/twips.h"
#include "data/user_table.h"
#include "monitor/f_panelinoutset.h"

namespace {

constexpr int kFirstWindowDays = 10;  // the first run reads today and the ten days before
// Ties the refresh period to the 500 ms interval of TimerDelay500: 20 ticks of half a second make
// 10 seconds. If the interval changes, this number must change with it.
constexpr int kTicksPer10s = 20;
constexpr int kMinimumTwips = 7600;
const QColor kChosenNode(255, 192, 255);

using Mod_LanguageTable::Text;

QString ShortDate(const QDate& d) {
    return QLocale().toString(d, QLocale::ShortFormat);
}

QLabel* Panel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

// What one Fill's rows show: the panel state, which only a Run changes and every Run lists
// again, and the place names as their columns show them.
struct RowSource {
    // The live state, not a copy: a later Run changes what the rows read through it at once. The
    // names below are copies taken when Fill ran, so they stay as they were until the next Fill.
    std::shared_ptr<const monitor::InOutUsers> users;
    QString in, out;
    // Place numbers start at 1, hence the extra element. Index 0 means no place, and Text tests
    // for it before it looks up a name.
    std::array<QString, kInOutPlaces + 1> bldg;
    std::array<std::array<QString, kInOutPlaces + 1>, kInOutPlaces + 1> dept;
    std::array<std::array<std::array<QString, kInOutPlaces + 1>, kInOutPlaces + 1>,
               kInOutPlaces + 1>
        room;
};

// The source the rows of a list show, one for all of them: a refresh that keeps the rows
// points it at its own source once, not each row of a full list.
struct ShownSource {
    std::shared_ptr<const RowSource> source;
};

// A result row that makes its texts and colours when the list asks for them, from the user's
// index: a full list holds every user, and seven texts and three colours made for each would
// cost more than the history pass.
class ResultRow : public QTreeWidgetItem {
  public:
    // Marks the rows of this class, so that Fill can tell from type() that its static_cast to
    // ResultRow is valid.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    ResultRow(int user, std::shared_ptr<ShownSource> shown)
        : QTreeWidgetItem(kType), user_(user), shown_(std::move(shown)) {}

    int User() const { return user_; }
    // Serves Fill in two ways: comparing the pointers tells whether all rows hang on the same
    // source, and writing through one of them updates them all. The rows own the object together,
    // so the pointer is good while the row exists.
    ShownSource* Shown() const { return shown_.get(); }

    // Answers the view from the current state instead of from stored values. Sorting goes through
    // here as well, so it compares the same texts that are shown. Roles and columns not handled
    // here fall through to the base class.
    QVariant data(int column, int role) const override {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (column >= 0 && column < kColumns) return Text(column);
        } else if (role == Qt::ForegroundRole && column >= 1 && column <= 3 && Known()) {
            // Columns 1 to 3 are the building, department and room. Each is blue when Inside
            // reports the user as inside at that level and black when not, so one row can mix both
            // colours.
            const monitor::InsideColumns inside = monitor::Inside(*shown_->source->users, user_);
            const bool blue = column == 1 ? inside.bldg : column == 2 ? inside.dept : inside.room;
            return QBrush(blue ? Qt::blue : Qt::black);
        }
        return QTreeWidgetItem::data(column, role);
    }

  private:
    static constexpr int kColumns = 7;

    // Guards every lookup by user index. DisplayTree and Run can Reset the state to a smaller user
    // count while the old rows still stand, and the view may ask such a row for its data before
    // Fill replaces it; the row then shows empty texts instead of reading past the arrays.
    bool Known() const {
        const RowSource* source = shown_->source.get();
        return source && source->users && user_ >= 1 && user_ <= source->users->Count();
    }

    // Inside this class the name hides Mod_LanguageTable::Text, which the panel's own methods
    // call. Column 0 gives an empty text through the default case.
    QString Text(int column) const {
        if (!Known()) return QString();
        const RowSource* source = shown_->source.get();
        const monitor::InOutUsers& u = *source->users;
        const auto k = static_cast<size_t>(user_);
        // A department number counts only within its building and a room number only within its
        // department, so a name is looked up only when all the levels above it are nonzero. With
        // building 2, department 0 and room 3, the last two columns both show dashes.
        const auto b = static_cast<size_t>(u.UserBldg[k]), d = static_cast<size_t>(u.UserDept[k]),
                   r = static_cast<size_t>(u.UserRoom[k]);
        const QString none = QStringLiteral(" -----"), dashes = QStringLiteral("-----");
        switch (column) {
            case 1:
                return b ? source->bldg[b] : none;
            case 2:
                return b && d ? source->dept[b][d] : none;
            case 3:
                return b && d && r ? source->room[b][d][r] : none;
            case 4:
                return u.UserInOut[k] == monitor::kIn    ? source->in
                       : u.UserInOut[k] == monitor::kOut ? source->out
                                                         : dashes;
            case 5: {
                const QString last = u.UserLastEvent(user_);
                return last.isEmpty() ? dashes : u' ' + last;
            }
            case 6: {
                // The user table as it stands: it does not change while the panel is open.
                const members::UserTable& t = members::Users();
                // The table's vectors may be shorter than the user index asks for; such a field is
                // left empty. A user with ID 0012 is shown as " 0012   (NAME , DEPARTMENT)".
                auto text = [k](const std::vector<QString>& texts) {
                    return k < texts.size() ? texts[k] : QString();
                };
                return u' ' + text(t.UserID) + QStringLiteral("   (") + text(t.DisplayName) +
                       QStringLiteral(" , ") + text(t.Department) + u')';
            }
            default:
                return QString();
        }
    }

    int user_;
    std::shared_ptr<ShownSource> shown_;
};

}  // namespace

// Builds the widgets and connects them, but reads no history yet: the timer is created stopped,
// and the list has no columns until FirstLayout. Form_Load comes last because it hands the
// finished dialog to the language and font functions.
F_PanelInOut::F_PanelInOut(QWidget* parent, EngineClock& clock) : QDialog(parent), clock_(clock) {
    setObjectName(QStringLiteral("F_PanelInOut"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setMinimumSize(TwipsToPixels(kMinimumTwips), TwipsToPixels(kMinimumTwips));
    Source = Setup().DatabaseType == 0 ? monitor::HistorySource::DayFiles
                                       : monitor::HistorySource::Table;

    SSPanelSearch = new QFrame(this);
    SSPanelSearch->setObjectName(QStringLiteral("SSPanelSearch"));
    SSPanelSearch->setFrameShape(QFrame::StyledPanel);
    SSPanelSearch->setFixedWidth(260);
    TextTime = new QLabel(SSPanelSearch);
    TextTime->setObjectName(QStringLiteral("TextTime"));
    TextTime->setAlignment(Qt::AlignCenter);
    TextTime->setAutoFillBackground(true);
    QPalette clock_colours = TextTime->palette();
    clock_colours.setColor(QPalette::Window, QColor(0, 0, 128));
    clock_colours.setColor(QPalette::WindowText, Qt::yellow);
    TextTime->setPalette(clock_colours);
    QFont clock_font = TextTime->font();
    clock_font.setPointSize(18);
    TextTime->setFont(clock_font);
    TextDate = new QLabel(SSPanelSearch);
    TextDate->setObjectName(QStringLiteral("TextDate"));
    TextDate->setAlignment(Qt::AlignCenter);
    CheckAutoRun = new QCheckBox(SSPanelSearch);
    CheckAutoRun->setObjectName(QStringLiteral("CheckAutoRun"));
    CheckAutoRun->setChecked(true);
    CboAutoRefresh = new QComboBox(SSPanelSearch);
    CboAutoRefresh->setObjectName(QStringLiteral("CboAutoRefresh"));
    cmdSetup = new QPushButton(SSPanelSearch);
    cmdSetup->setObjectName(QStringLiteral("cmdSetup"));
    cmdSetup->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmdExcel = new QPushButton(SSPanelSearch);
    cmdExcel->setObjectName(QStringLiteral("cmdExcel"));
    cmdExcel->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ProgressBar1 = new QProgressBar(SSPanelSearch);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    SSPanel1 = new QLabel(SSPanelSearch);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1->setFrameShape(QFrame::Panel);
    TreeViewController = new QTreeWidget(SSPanelSearch);
    TreeViewController->setObjectName(QStringLiteral("TreeViewController"));
    TreeViewController->setHeaderHidden(true);
    auto* auto_row = new QHBoxLayout;
    auto_row->addWidget(CheckAutoRun);
    auto_row->addWidget(CboAutoRefresh, 1);
    auto* search = new QVBoxLayout(SSPanelSearch);
    search->addWidget(TextTime);
    search->addWidget(TextDate);
    search->addLayout(auto_row);
    search->addWidget(cmdSetup);
    search->addWidget(cmdExcel);
    search->addWidget(ProgressBar1);
    search->addWidget(SSPanel1);
    search->addWidget(TreeViewController, 1);

    SSPanelTitle = new QFrame(this);
    SSPanelTitle->setObjectName(QStringLiteral("SSPanelTitle"));
    SSPanelTitle->setFrameShape(QFrame::StyledPanel);
    auto* title = new QGridLayout(SSPanelTitle);
    SSPanel_Bldg = Panel(SSPanelTitle, QStringLiteral("SSPanel_Bldg"));
    SSPanel_Dept = Panel(SSPanelTitle, QStringLiteral("SSPanel_Dept"));
    SSPanel_Room = Panel(SSPanelTitle, QStringLiteral("SSPanel_Room"));
    SSPanel_ReportTime = Panel(SSPanelTitle, QStringLiteral("SSPanel_ReportTime"));
    SSPanel_Total = Panel(SSPanelTitle, QStringLiteral("SSPanel_Total"));
    QLabel* values[] = {SSPanel_Bldg, SSPanel_Dept, SSPanel_Room, SSPanel_ReportTime,
                        SSPanel_Total};
    for (int i = 1; i <= 5; ++i) {
        auto* subject = new QLabel(SSPanelTitle);
        subject->setObjectName(QStringLiteral("SSPanel_Subject_%1").arg(i));
        // Places label and value pairs three to a row, each pair taking two grid columns. Subject
        // 3 gets row 0, column 4, and subject 4 starts row 1 at column 0. The value column takes
        // the stretch, so captions stay narrow.
        const int row = (i - 1) / 3, col = (i - 1) % 3 * 2;
        title->addWidget(subject, row, col);
        title->addWidget(values[i - 1], row, col + 1);
        title->setColumnStretch(col + 1, 1);
    }

    SSPanelResult = new QFrame(this);
    SSPanelResult->setObjectName(QStringLiteral("SSPanelResult"));
    SSPanelResult->setFrameShape(QFrame::StyledPanel);
    ListViewResult = new QTreeWidget(SSPanelResult);
    ListViewResult->setObjectName(QStringLiteral("ListViewResult"));
    ListViewResult->setToolTip(QStringLiteral("Result List"));
    ListViewResult->setRootIsDecorated(false);
    ListViewResult->setUniformRowHeights(true);
    ListViewResult->setColumnCount(0);
    auto* result = new QVBoxLayout(SSPanelResult);
    result->setContentsMargins(4, 4, 4, 4);
    result->addWidget(ListViewResult);

    auto* right = new QVBoxLayout;
    right->addWidget(SSPanelTitle);
    right->addWidget(SSPanelResult, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(SSPanelSearch);
    layout->addLayout(right, 1);

    TimerDelay500 = new QTimer(this);
    TimerDelay500->setInterval(500);
    connect(TimerDelay500, &QTimer::timeout, this, &F_PanelInOut::TimerDelay500_Timer);
    connect(cmdSetup, &QPushButton::clicked, this, &F_PanelInOut::cmdSetup_Click);
    connect(cmdExcel, &QPushButton::clicked, this, &F_PanelInOut::cmdExcel_Click);
    connect(TreeViewController, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* node) { TreeViewController_NodeClick(node); });
    connect(ListViewResult->header(), &QHeaderView::sectionClicked, this,
            &F_PanelInOut::ListViewResult_ColumnClick);
    // A header does not emit sectionClicked unless its sections are clickable, and a tree widget
    // without sorting switched on leaves them unclickable.
    ListViewResult->header()->setSectionsClickable(true);
    Form_Load();
}

void F_PanelInOut::Form_Load() {
    Mod_MutiLanguage::SetLanguage_PanelInOut(this);
    ApplyFormFont(this);
    // Has to come before the first DisplayTree, which builds the tree from the settings this call
    // reads.
    Mod_UserInOutiniFile::fnc_ReadInOutSetup();
    layout_done_ = false;
    // Without a window manager to maximise it the panel would open at its minimum size, with its
    // titles, date and columns cut: it takes the screen's room itself.
    if (const QScreen* shown_on = screen()) resize(shown_on->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
}

// The first layout waits for the show because it takes the column widths from the list's real
// viewport. The flag is set before the call and keeps later shows, such as after hiding the panel,
// from clearing the list and starting over.
void F_PanelInOut::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!layout_done_) {
        layout_done_ = true;
        FirstLayout();
    }
}

void F_PanelInOut::FirstLayout() {
    ListViewResult->clear();
    ListViewResult->setHeaderLabels(
        {QString(), Text(150), Text(125), Text(151), Text(218) + u'/' + Text(219), Text(169),
         Text(105) + QStringLiteral(" (") + Text(102) + u',' + Text(125) + u')'});
    // The shares are percentages of this width. With a viewport of 1000 pixels, column 5 gets 220
    // and column 4 gets 90, or more if its title needs it. Column 0 has no text and gets no width.
    // The floor of 600 keeps the columns readable on a narrow panel.
    const int width = std::max(ListViewResult->viewport()->width(), 600);
    const int shares[] = {0, 10, 10, 10, 9, 22, 38};
    // No header is cut: a share narrower than its title gives way to the title.
    for (int c = 0; c < 7; ++c)
        ListViewResult->setColumnWidth(
            c, c == 0 ? 0
                      : std::max(width * shares[c] / 100,
                                 ListViewResult->header()->sectionSizeHint(c)));
    CboAutoRefresh->clear();
    for (int i = 1; i <= 9; ++i)
        CboAutoRefresh->addItem(QString::number(10 * i) + u' ' + Text(170));
    // Position n stands for a period of 10 * (n + 1) seconds, which is how TimerDelay500_Timer
    // reads it, so the panel starts with 20 seconds. Reordering the entries would change the
    // period they give.
    CboAutoRefresh->setCurrentIndex(1);
    TimerDelay500->start();
    DisplayTree();
    Run();
}

// Walks the whole tree, since the key is stored as item data and not indexed. Returns null if no
// node has the key.
QTreeWidgetItem* F_PanelInOut::FindNode(const QString& key) const {
    for (QTreeWidgetItemIterator it(TreeViewController); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
    return nullptr;
}

// Rebuilds the tree from the settings and puts the panel back to its starting point. Node pointers
// held from before are invalid afterwards; the panel itself remembers its choice by key, not by
// pointer.
void F_PanelInOut::DisplayTree() {
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    QStyle* s = style();
    // Once each: a style draws its icon anew for every call, and a full tree has 1111 nodes.
    const QIcon building_icon = s->standardIcon(QStyle::SP_DirHomeIcon),
                dept_icon = s->standardIcon(QStyle::SP_DirIcon),
                room_icon = s->standardIcon(QStyle::SP_FileIcon);
    TreeViewController->clear();
    auto add = [](QTreeWidgetItem* parent, const QString& key, const QString& text,
                  const QIcon& icon) {
        auto* node = new QTreeWidgetItem(parent, {text});
        node->setData(0, Qt::UserRole, key);
        node->setIcon(0, icon);
        return node;
    };
    auto* root = new QTreeWidgetItem(TreeViewController, {QStringLiteral("AREA")});
    root->setData(0, Qt::UserRole, monitor::NodeKey({}));
    root->setIcon(0, s->standardIcon(QStyle::SP_ComputerIcon));
    // The counts come from the settings, while the arrays hold places 1 to kInOutPlaces. Clamping
    // here and in the two inner loops keeps a count that is negative or too large from indexing
    // outside them.
    const int buildings = std::clamp<int>(c.BuildingCount, 0, kInOutPlaces);
    for (int b = 1; b <= buildings; ++b) {
        const auto bb = static_cast<int16_t>(b);
        auto* bldg =
            add(root, monitor::NodeKey({bb, 0, 0}),
                u'[' + Text(150) + QStringLiteral("] ") + c.Building[b].Name, building_icon);
        for (int d = 1; d <= std::clamp<int>(c.DeptCount[b], 0, kInOutPlaces); ++d) {
            const auto dd = static_cast<int16_t>(d);
            auto* dept =
                add(bldg, monitor::NodeKey({bb, dd, 0}),
                    u'[' + Text(125) + QStringLiteral("] ") + c.Dept[b][d].Name, dept_icon);
            for (int r = 1; r <= std::clamp<int>(c.RoomCount[b][d], 0, kInOutPlaces); ++r)
                add(dept, monitor::NodeKey({bb, dd, static_cast<int16_t>(r)}),
                    u'[' + Text(151) + QStringLiteral("] ") + c.Room[b][d][r].Name, room_icon);
        }
    }
    TreeViewController->expandAll();
    Selected = {};
    // An invalid date makes the next Run read the full first window again. This belongs with the
    // Reset below: an emptied state filled from the last day or two alone would miss users whose
    // last event is older.
    last_run_date_ = {};
    last_run_time_.clear();
    users_->Reset(members::Users().UserTableCount);
    root->setBackground(0, kChosenNode);
    // The chosen node is marked by its background, and a selection highlight would be painted over
    // it. For the same reason a click clears the selection again.
    TreeViewController->setCurrentItem(nullptr);
    TreeViewController->clearSelection();
    SelectedNodeKey = monitor::NodeKey({});
}

// Brings the state up to date and shows it. The order matters: Fill lists what ReadInOut has put
// into users_, and DisplayAll needs both the rows, for the export button, and the run time set
// just before it.
void F_PanelInOut::Run() {
    // Taken once, so that the date range and the report time agree even if midnight passes during
    // the read.
    const QDateTime now = clock_.Now();
    const QDate today = now.date();
    // A later run starts one day before the date of the last one: after a run on the 10th, a run
    // on the 11th reads from the 9th to the 11th. The first run reads from today minus 10, which
    // makes 11 days with today.
    const QDate first =
        last_run_date_.isValid() ? last_run_date_.addDays(-1) : today.addDays(-kFirstWindowDays);
    if (users_->Count() != members::Users().UserTableCount)
        users_->Reset(members::Users().UserTableCount);
    last_read_ = monitor::ReadInOut(*users_, monitor::InOutReaders(Mod_UserInOutiniFile::InOut()),
                                    first, today, Source);
    Fill();
    last_run_date_ = today;
    last_run_time_ = now.time().toString(QStringLiteral("HH:mm:ss"));
    DisplayAll();
    // Any run restarts the period, so after a click on a node the next automatic refresh is a full
    // period away.
    RefreshTicks = 0;
    ++runs_;
}

// Makes the list show the users who match Selected, in ascending index order. It either keeps the
// rows and swaps the source they read, or builds the list anew; both ways end at the top of the
// list with nothing selected.
void F_PanelInOut::Fill() {
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    const int count = users_->Count();
    auto source = std::make_shared<RowSource>();
    source->users = users_;
    source->in = u' ' + Text(218);
    source->out = u' ' + Text(219);
    for (int b = 1; b <= kInOutPlaces; ++b) {
        source->bldg[b] = u' ' + c.Building[b].Name;
        for (int d = 1; d <= kInOutPlaces; ++d) {
            source->dept[b][d] = u' ' + c.Dept[b][d].Name;
            for (int r = 1; r <= kInOutPlaces; ++r)
                source->room[b][d][r] = u' ' + c.Room[b][d][r].Name;
        }
    }
    // User indexes start at 1, as in the state arrays, while the position in this vector is the
    // row number and starts at 0.
    std::vector<int> listed;
    listed.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i)
        if (monitor::Listed(*users_, i, Selected)) listed.push_back(i);
    ProgressBar1->setMaximum(std::max(count, 1));
    ProgressBar1->setValue(0);
    ListViewResult->setUpdatesEnabled(false);
    // A refresh mostly lists the same users in the same order: those rows stay and show the new
    // state, as if the list had been cleared and filled again. Making and inserting a row for
    // every user of a full list costs a tenth of the run.
    QTreeWidgetItem* top = ListViewResult->invisibleRootItem();
    // Gives null for a row number past the end and for an item of another type, so the comparison
    // below takes both as a difference.
    auto row_at = [top](size_t r) {
        QTreeWidgetItem* item = top->child(static_cast<int>(r));
        return item && item->type() == ResultRow::kType ? static_cast<ResultRow*>(item) : nullptr;
    };
    // Rows are kept only if their number, their users, their order and their shared source all
    // match. After a click on a header has changed the order, this test fails and the list is
    // rebuilt in index order. An empty list that stays empty passes with a null source, and
    // nothing is swapped.
    bool same = static_cast<size_t>(top->childCount()) == listed.size();
    ShownSource* shown = same && !listed.empty() && row_at(0) ? row_at(0)->Shown() : nullptr;
    for (size_t r = 0; same && r < listed.size(); ++r) {
        const ResultRow* row = row_at(r);
        same = row && row->User() == listed[r] && row->Shown() == shown;
    }
    if (same) {
        // One assignment moves all the rows to the new names and state, because they share this
        // object. The old RowSource is released here once nothing else holds it.
        if (shown) shown->source = source;
        ListViewResult->setCurrentItem(nullptr);
        ListViewResult->clearSelection();
        ListViewResult->scrollToTop();
        // The items themselves have not changed, so the view gets no signal that their texts are
        // new and must be told to repaint.
        ListViewResult->viewport()->update();
    } else {
        ListViewResult->clear();
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<qsizetype>(listed.size()));
        // All rows of one fill get the same object. The quick path of the next Fill depends on
        // that, and a separate object for each row would force a rebuild every time.
        const auto shown_now = std::make_shared<ShownSource>(ShownSource{source});
        for (const int i : listed) rows.append(new ResultRow(i, shown_now));
        ListViewResult->addTopLevelItems(rows);
    }
    ProgressBar1->setValue(std::max(count, 1));
    ListViewResult->setUpdatesEnabled(true);
    // Listed users out of all users, for example "25 / 300".
    SSPanel_Total->setText(QString::number(listed.size()) + QStringLiteral(" / ") +
                           QString::number(count));
}

// Writes the chosen place and the time of the last run above the list. With the root chosen, all
// three levels show the same general text; below it, levels not chosen show dashes. A building
// chosen without a department gives its name and twice "-----".
void F_PanelInOut::DisplayAll() {
    const InOutConfig& c = Mod_UserInOutiniFile::InOut();
    const monitor::InOutPlaceKey s = Selected;
    if (s.Bldg < 1) {
        SSPanel_Bldg->setText(Text(99));
        SSPanel_Dept->setText(Text(99));
        SSPanel_Room->setText(Text(99));
    } else {
        SSPanel_Bldg->setText(c.Building[s.Bldg].Name);
        SSPanel_Dept->setText(s.Dept < 1 ? QStringLiteral("-----") : c.Dept[s.Bldg][s.Dept].Name);
        SSPanel_Room->setText(s.Dept < 1 || s.Room < 1 ? QStringLiteral("-----")
                                                       : c.Room[s.Bldg][s.Dept][s.Room].Name);
    }
    SSPanel_ReportTime->setText((last_run_date_.isValid() ? ShortDate(last_run_date_) : QString()) +
                                QStringLiteral("    ") + last_run_time_);
    // Counts the rows as they are now, so it must run after Fill.
    cmdExcel->setEnabled(ListViewResult->topLevelItemCount() > 0);
}

// This and CheckOUT put the three place numbers into one key and ask the monitor functions, using
// the settings currently in memory.
int16_t F_PanelInOut::CheckIN(int16_t bldg, int16_t dept, int16_t room, const QString& controller,
                              const QString& fkey) const {
    return monitor::CheckIN(Mod_UserInOutiniFile::InOut(), {bldg, dept, room}, controller, fkey);
}

int16_t F_PanelInOut::CheckOUT(int16_t bldg, int16_t dept, int16_t room, const QString& controller,
                               const QString& fkey) const {
    return monitor::CheckOUT(Mod_UserInOutiniFile::InOut(), {bldg, dept, room}, controller, fkey);
}

// Runs every half second. The clock is updated even when automatic refresh is off; the tick count
// then stands still and goes on from the same value when the box is checked again.
void F_PanelInOut::TimerDelay500_Timer() {
    const QDateTime now = clock_.Now();
    TextTime->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
    TextDate->setText(ShortDate(now.date()));
    if (!CheckAutoRun->isChecked()) return;
    // With position 1 chosen, the period is 20 * 2 = 40 ticks. An empty box has index -1 and
    // counts as position 0, which gives 20 ticks.
    const int period = kTicksPer10s * (std::max(CboAutoRefresh->currentIndex(), 0) + 1);
    ++RefreshTicks;
    // The test is strict, so the bar can reach its full value of 40 and the run comes on the tick
    // after that.
    if (RefreshTicks > period) {
        RefreshTicks = 0;
        Run();
    }
    // Fill uses the same bar with the user count as its maximum, so both values are set again on
    // each tick.
    ProgressBar1->setMaximum(period);
    ProgressBar1->setValue(RefreshTicks);
}

// Makes the clicked place the filter and runs at once, so the list is filtered anew and also
// includes the latest history. The wait cursor is set and restored in pairs, so a return added in
// between must restore it too.
void F_PanelInOut::TreeViewController_NodeClick(QTreeWidgetItem* node) {
    if (!node) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Selected = monitor::DecodeNodeKey(node->data(0, Qt::UserRole).toString());
    // The old mark is removed before the new one is set. When the chosen node is clicked again,
    // both are the same item, and the other order would leave it unmarked.
    if (QTreeWidgetItem* before = FindNode(SelectedNodeKey))
        before->setBackground(0, TreeViewController->palette().base());
    node->setBackground(0, kChosenNode);
    TreeViewController->clearSelection();
    SelectedNodeKey = monitor::NodeKey(Selected);
    Run();
    QApplication::restoreOverrideCursor();
}

void F_PanelInOut::ListViewResult_ColumnClick(int section) {
    // Sections index column_sort_order_, which has its own entry for each column, so the state of
    // one column does not affect another. Anything outside the array is ignored.
    if (section < 0 || section >= static_cast<int>(column_sort_order_.size())) return;
    int16_t& flag = column_sort_order_[static_cast<size_t>(section)];
    // Sorts once and does not switch sorting on, so rows added by a later Fill are not sorted by
    // this column.
    ListViewResult->sortByColumn(section, Mod_GeneralFun::NextSortOrder(flag));
}

void F_PanelInOut::cmdSetup_Click() {
    // Runs as a modal dialog on this panel. A save inside it calls DisplayTree and Run here while
    // it is still open, so nothing needs refreshing after exec returns. The timer goes on ticking
    // meanwhile.
    F_PanelInOutSet settings(this);
    settings.exec();
}

void F_PanelInOut::cmdExcel_Click() {
    Mod_GeneralFun::fnc_ListViewToCsv(ListViewResult, QStringLiteral("1"));
}
