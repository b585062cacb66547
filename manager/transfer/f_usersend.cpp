/*
 * Runs the window that ticks controllers and users and carries out a step for each ticked pair.
 * The constructor builds the widgets, Form_Load fills them from the settings, controller and user
 * tables, and the filter fields decide which users UserListDisplayAll lists. Ticks live in column
 * 0 of both lists; SelectStatusDisplay turns them into colours, counters and button states.
 * RunTickedUsers walks controllers, then users, calling a step it is handed and collecting
 * failures for the closing message. While filling_ or running_ is set, the list handlers ignore
 * item changes the code makes itself.
 */
#include "transfer/f_usersend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "config/error_log.h"
#include "config/form_font.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "engine/event_engine.h"
#include "engine/polling_loop.h"
#include "templates/template_file.h"
#include "transfer/card_text.h"

namespace {

using Mod_LanguageTable::Text;

const QColor kTicked(0, 0, 255);
const QColor kUnticked(0, 0, 0);

// Send-state columns in the captions (and the reload at opening): any character of position 8
// above "0" counts; in the contents only "1".
bool SendStateCaptions(const SetupConfig& s) {
    return InterOn(s, 5) || InterChar(s, 8) > QChar(u'0');
}
bool SendStateContents(const SetupConfig& s) {
    return InterOn(s, 5) || InterOn(s, 8);
}

// Reads a decimal number, leading zeros and outer blanks allowed, so "00000042" gives 42. Empty
// text, letters and values beyond 32 bits give nullopt; the 64-bit read lets the range be tested
// before the cast.
std::optional<int32_t> Int32(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// The user's first-finger template file on disk is what counts, not a field of the user table. No
// usable path gives false, and so does a file system error, since the error_code form of exists
// does not throw.
bool HasFirstFinger(const QString& userID) {
    const auto path =
        TemplateFile::TemplateFilePath(std::filesystem::path(ProgramFolder::Get().toStdString()),
                                       TemplateFile::Finger::First, userID.toStdString());
    std::error_code ec;
    return path && std::filesystem::exists(*path, ec);
}

// Column widths as shares of 510 of the list's width.
constexpr int kControllerShares[] = {100, 100, 240, 80};
constexpr int kUserShares[] = {70, 45, 105, 160, 94, 60};

// N is taken from the share array, so the loop covers exactly the columns that have a share. With
// a viewport 1020 wide, a share of 105 becomes 1020 * 105 / 510 = 210 pixels; fractions are cut
// off.
template <size_t N>
void FitColumns(QTreeWidget* list, const int (&shares)[N]) {
    const int width = list->viewport()->width();
    for (size_t c = 0; c < N; ++c)
        list->setColumnWidth(static_cast<int>(c), width * shares[c] / 510);
}

// Changing a foreground raises itemChanged just as a tick does, so the caller must hold filling_
// during this call; otherwise the tick handler would start another recolouring.
void Recolour(QTreeWidgetItem* item, int lastColumn) {
    const QColor& c = item->checkState(0) == Qt::Checked ? kTicked : kUnticked;
    for (int col = 0; col <= lastColumn; ++col) item->setForeground(col, c);
}

}  // namespace

// The order matters: Form_Load needs the widgets from BuildControls, and the signals are connected
// last, so the first fill reaches no handler.
F_UserSend::F_UserSend(EventEngine& engine, SiteLink& site, QWidget* parent)
    : DeviceWindow(parent), engine_(engine), site_(site) {
    setObjectName(QStringLiteral("F_UserSend"));
    // No close box: Exit is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildControls();
    Form_Load();
    paintTimer_ = new QTimer(this);
    paintTimer_->setInterval(PollingLoop::kApplyEveryMs);
    connect(paintTimer_, &QTimer::timeout, this, [this] { PaintRunStatus(); });

    // The dialog cannot be accepted during a run, even if the button were enabled at that moment;
    // RunTickedUsers still works on its lists and widgets then.
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        if (!running_) accept();
    });
    connect(cmdFiltering, &QPushButton::clicked, this, [this] { SSPanelUserFiltering->show(); });
    connect(cmdFilterOK, &QPushButton::clicked, this, [this] { cmdFilterOK_Click(); });
    connect(cmdFilterCancel, &QPushButton::clicked, this, [this] { SSPanelUserFiltering->hide(); });
    connect(CheckFilterCard, &QCheckBox::clicked, this, [this] { UserListDisplayAll(); });
    connect(CheckFilterFinger, &QCheckBox::clicked, this, [this] { UserListDisplayAll(); });
    connect(cmdControllerListSelect, &QPushButton::clicked, this,
            [this] { cmdControllerListSelect_Click(); });
    connect(cmdUserListSelect, &QPushButton::clicked, this, [this] { cmdUserListSelect_Click(); });
    // Only a user's change in the tick column counts. Fills, recolouring and the result text a run
    // writes into a controller row raise the same signal and are held off by the two flags or the
    // column test.
    connect(ListController, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int col) {
        if (!filling_ && !running_ && col == 0) ListController_ItemCheck();
    });
    connect(ListUser, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int col) {
        if (!filling_ && !running_ && col == 0) ListUser_ItemCheck();
    });
    // Header sections count from 0, while ListUser_ColumnClick and ColumnSortOrder count columns
    // from 1.
    connect(ListUser->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListUser_ColumnClick(section + 1); });
    connect(cmdEnrollUser, &QPushButton::clicked, this, [this] { cmdEnrollUser_Click(); });
    connect(cmdDeleteUser, &QPushButton::clicked, this, [this] { cmdDeleteUser_Click(); });
    connect(cmdDeleteAll, &QPushButton::clicked, this, [this] { cmdDeleteAll_Click(); });
    connect(cmdGetUser, &QPushButton::clicked, this, [this] { cmdGetUser_Click(); });
    connect(cmdView, &QPushButton::clicked, this, [this] { cmdView_Click(); });
}

// Creates the widgets and their layout without filling in data. The object names matter beyond
// debugging: Form_Load looks up Label12 by its name, so a renamed widget compiles but is no longer
// found.
void F_UserSend::BuildControls() {
    const auto button = [this](const char* name, QWidget* parent = nullptr) {
        auto* b = new QPushButton(parent ? parent : this);
        b->setObjectName(QLatin1String(name));
        // In a QDialog, push buttons are auto-default unless told otherwise, and Enter in one of
        // the filter's line edits could then press one of them.
        b->setAutoDefault(false);
        return b;
    };
    const auto label = [this](const char* name, QWidget* parent = nullptr) {
        auto* l = new QLabel(parent ? parent : this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    cmdEnrollUser = button("cmdEnrollUser");
    cmdDeleteUser = button("cmdDeleteUser");
    cmdDeleteAll = button("cmdDeleteAll");
    cmdGetUser = button("cmdGetUser");
    cmdView = button("cmdView");
    cmdExit = button("cmdExit");
    LabelStatusUp = label("LabelStatusUp");
    LabelStatus = label("LabelStatus");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Label1 = label("Label1");
    LabelControllerTotal = label("LabelControllerTotal");
    Label11 = label("Label11");
    LabelTotalController = label("LabelTotalController");
    Label2 = label("Label2");
    LabelUserAtt = label("LabelUserAtt");
    Label5 = label("Label5");
    LabelUserDBTotal = label("LabelUserDBTotal");
    Label3 = label("Label3");
    LabelUserTotal = label("LabelUserTotal");
    cmdControllerListSelect = button("cmdControllerListSelect");
    cmdUserListSelect = button("cmdUserListSelect");
    cmdFiltering = button("cmdFiltering");
    CheckFilterCard = new QCheckBox(this);
    CheckFilterCard->setObjectName(QStringLiteral("CheckFilterCard"));
    CheckFilterFinger = new QCheckBox(this);
    CheckFilterFinger->setObjectName(QStringLiteral("CheckFilterFinger"));
    CheckFilterCard->setChecked(true);
    CheckFilterFinger->setChecked(true);

    const auto list = [this](const char* name) {
        auto* l = new QTreeWidget(this);
        l->setObjectName(QLatin1String(name));
        l->setRootIsDecorated(false);
        l->setUniformRowHeights(true);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->header()->setSectionsClickable(true);
        l->header()->setSortIndicatorShown(false);
        return l;
    };
    ListController = list("ListController");
    ListUser = list("ListUser");

    SSPanelUserFiltering = new QGroupBox(this);
    SSPanelUserFiltering->setObjectName(QStringLiteral("SSPanelUserFiltering"));
    auto* title = label("SSPanel2", SSPanelUserFiltering);
    TextFilterUserIDFrom = new QLineEdit(SSPanelUserFiltering);
    TextFilterUserIDFrom->setObjectName(QStringLiteral("TextFilterUserIDFrom"));
    TextFilterUserIDTo = new QLineEdit(SSPanelUserFiltering);
    TextFilterUserIDTo->setObjectName(QStringLiteral("TextFilterUserIDTo"));
    ComboFilterDepartment = new QComboBox(SSPanelUserFiltering);
    ComboFilterDepartment->setObjectName(QStringLiteral("ComboFilterDepartment"));
    ComboFilterPosition = new QComboBox(SSPanelUserFiltering);
    ComboFilterPosition->setObjectName(QStringLiteral("ComboFilterPosition"));
    TextFilterUserName = new QLineEdit(SSPanelUserFiltering);
    TextFilterUserName->setObjectName(QStringLiteral("TextFilterUserName"));
    // Caption and state combo share one parent, so hiding the panel takes both away when the send
    // state is not in use.
    pnl_state = new QWidget(SSPanelUserFiltering);
    pnl_state->setObjectName(QStringLiteral("pnl_state"));
    lbl_state = label("lbl_state", pnl_state);
    lbl_state->setText(QStringLiteral("전송상태조회"));
    ComboFilterState = new QComboBox(pnl_state);
    ComboFilterState->setObjectName(QStringLiteral("ComboFilterState"));
    cmdFilterOK = button("cmdFilterOK", SSPanelUserFiltering);
    cmdFilterCancel = button("cmdFilterCancel", SSPanelUserFiltering);

    auto* stateRow = new QHBoxLayout(pnl_state);
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->addWidget(lbl_state);
    stateRow->addWidget(ComboFilterState, 1);
    auto* filter = new QGridLayout(SSPanelUserFiltering);
    filter->addWidget(title, 0, 0, 1, 4);
    filter->addWidget(label("Label6", SSPanelUserFiltering), 1, 0);
    filter->addWidget(label("Label7", SSPanelUserFiltering), 1, 1);
    filter->addWidget(TextFilterUserIDFrom, 1, 2);
    filter->addWidget(label("Label8", SSPanelUserFiltering), 2, 1);
    filter->addWidget(TextFilterUserIDTo, 2, 2);
    filter->addWidget(label("Label9", SSPanelUserFiltering), 3, 0, 1, 2);
    filter->addWidget(ComboFilterDepartment, 3, 2);
    filter->addWidget(label("Label10", SSPanelUserFiltering), 4, 0, 1, 2);
    filter->addWidget(ComboFilterPosition, 4, 2);
    filter->addWidget(label("Label12", SSPanelUserFiltering), 5, 0, 1, 2);
    filter->addWidget(TextFilterUserName, 5, 2);
    filter->addWidget(pnl_state, 6, 0, 1, 3);
    auto* filterButtons = new QHBoxLayout;
    filterButtons->addWidget(cmdFilterOK);
    filterButtons->addWidget(cmdFilterCancel);
    filter->addLayout(filterButtons, 7, 0, 1, 3);
    // The panel is part of the right-hand layout; hidden, it takes no room, and showing it shrinks
    // the user list instead of covering it.
    SSPanelUserFiltering->hide();

    auto* counters = new QGridLayout;
    const std::pair<QLabel*, QLabel*> pairs[] = {{Label1, LabelControllerTotal},
                                                 {Label11, LabelTotalController},
                                                 {Label2, LabelUserAtt},
                                                 {Label5, LabelUserDBTotal},
                                                 {Label3, LabelUserTotal}};
    int r = 0;
    for (const auto& [caption, value] : pairs) {
        counters->addWidget(caption, r, 0);
        counters->addWidget(value, r++, 1);
    }
    auto* left = new QVBoxLayout;
    left->addWidget(ListController, 1);
    left->addWidget(cmdControllerListSelect);
    auto* right = new QVBoxLayout;
    right->addWidget(ListUser, 1);
    auto* userButtons = new QHBoxLayout;
    // The element type is spelled out because buttons and check boxes have different pointer
    // types, from which no common list type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdUserListSelect, cmdFiltering,
                                                      CheckFilterCard, CheckFilterFinger})
        userButtons->addWidget(w);
    right->addLayout(userButtons);
    right->addWidget(SSPanelUserFiltering);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(right, 2);
    auto* actions = new QHBoxLayout;
    for (QPushButton* b :
         {cmdEnrollUser, cmdDeleteUser, cmdDeleteAll, cmdGetUser, cmdView, cmdExit})
        actions->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(counters);
    layout->addWidget(LabelStatusUp);
    layout->addWidget(LabelStatus);
    layout->addWidget(ProgressBar1);
    layout->addLayout(actions);
    resize(1100, 640);
}

// Fills the window once at opening. The user table is reloaded before the department and position
// lists are gathered from it, and the language texts are set before the captions that replace some
// of them.
void F_UserSend::Form_Load() {
    const SetupConfig& setup = Setup();
    cmdView->hide();
    cmdView->setText(QStringLiteral("ViewTable"));
    cmdView->setProperty("tag", QString());
    if (InterOn(setup, 5) || InterOn(setup, 7)) cmdView->show();

    const bool stateCaptions = SendStateCaptions(setup);
    if (stateCaptions) {
        Mod_Database::fnc_ReadUserTable();  // a failure has said so; what was loaded stays
        ComboFilterState->show();
        ComboFilterState->clear();
        // The order of the entries is part of the filter: entry 0 means no state filter, and entry
        // n selects rows whose License3 is n - 1. Inserting an entry in the middle would shift the
        // states after it.
        for (const char* entry : {"전체", "전송", "미전송", "미통신", "미삭제"})
            ComboFilterState->addItem(QString::fromUtf8(entry));
        ComboFilterState->setCurrentIndex(0);
    } else {
        ComboFilterState->hide();
        pnl_state->hide();
    }

    Mod_MutiLanguage::SetLanguage_UserSend(this);
    // Must follow SetLanguage_UserSend, so that this caption is the one that stays.
    if (auto* name = findChild<QLabel*>(QStringLiteral("Label12"))) name->setText(Text(102));
    ApplyFormFont(this);
    TextFilterUserIDFrom->setText(QStringLiteral("00000000"));
    TextFilterUserIDTo->setText(QStringLiteral("99999999"));

    // True means the next press of the select button ticks the rows; false means it clears them.
    // The rows start unticked, so both begin true.
    controllerSelectAll_ = userSelectAll_ = true;
    // A range of 0 to 0 would turn the bar into a moving busy indicator, so the idle bar gets a
    // maximum of 1.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    const members::UserTable& t = members::Users();
    ComboFilterDepartment->clear();
    ComboFilterPosition->clear();
    // Entry 0 stands for no restriction. UserListDisplayAll tests the index, not the text, so this
    // entry must stay first in both combos.
    ComboFilterDepartment->addItem(Text(99) + u' ' + Text(125));
    ComboFilterPosition->addItem(Text(99) + u' ' + Text(126));
    // Adds each value once, in table order, and leaves out "None". The search starts at 1 so that
    // a department whose name equals the text of entry 0 still gets an entry of its own.
    const auto addDistinct = [](QComboBox* combo, const QString& value) {
        if (value == QLatin1String("None")) return;
        for (int e = 1; e < combo->count(); ++e)
            if (combo->itemText(e) == value) return;
        combo->addItem(value);
    };
    for (int i = 1; i <= t.UserTableCount; ++i) {
        addDistinct(ComboFilterDepartment, t.Department[i]);
        addDistinct(ComboFilterPosition, t.Position[i]);
    }
    ComboFilterDepartment->setCurrentIndex(0);
    ComboFilterPosition->setCurrentIndex(0);

    filling_ = true;
    ListController->clear();
    ListController->setColumnCount(4);
    ListController->setHeaderLabels({Text(97), Text(98), Text(194), QStringLiteral("User")});
    const site::ControllerTable& c = site::Controllers();
    // Rows are added in table order and must stay so: RunTickedUsers takes row r as controller r +
    // 1, so sorting this list would send work to the wrong controller.
    for (int k = 1; k <= c.ControllerCount; ++k) {
        auto* item = new QTreeWidgetItem(ListController);
        // Padded to three digits: controller 7 shows as "007".
        item->setText(kNo, QStringLiteral("%1").arg(k, 3, 10, QChar(u'0')));
        item->setText(kID, c.ID[k]);
        item->setText(kControllerName, c.ControllerName[k]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    LabelTotalController->setText(QString::number(c.ControllerCount));

    ListUser->clear();
    ListUser->setColumnCount(6);
    ListUser->setHeaderLabels({Text(105), Text(148), Text(102), Text(115),
                               stateCaptions ? QStringLiteral("전송일자") : Text(125),
                               stateCaptions ? QStringLiteral("전송상태") : Text(126)});
    filling_ = false;
    FitColumns(ListController, kControllerShares);
    FitColumns(ListUser, kUserShares);

    // The direction is taken over as ColumnSortOrder holds it, without the flip a header click
    // makes.
    sortDescending_ = ColumnSortOrder[1] != 0;
    sortColumn_ = 0;
    UserListDisplayAll();
    SelectStatusDisplay();
}

// Sorts by the cells' text, not by number. User IDs still come out in numeric order as long as
// they are padded to one width: "00000009" sorts before "00000010", while "9" would sort after it.
void F_UserSend::SortUserList() {
    ListUser->sortItems(sortColumn_, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Rebuilds the user list from the table and the current filter fields. A user must pass every
// filter to be listed; the rows are new, so earlier ticks are lost. Both ID bounds are inclusive,
// and a lower bound above the upper one gives an empty list without a message.
void F_UserSend::UserListDisplayAll() {
    const SetupConfig& setup = Setup();
    const auto from = Int32(TextFilterUserIDFrom->text());
    const auto to = Int32(TextFilterUserIDTo->text());
    if (!from || !to) {
        // The list stays as it is until the bounds are numbers again.
        ShowMessage(Text(105) + u' ' + Text(272), Text(272), MsgButtons::Ok, MsgIcon::Warning);
        SelectStatusDisplay();
        return;
    }
    const bool stateContents = SendStateContents(setup);
    // isHidden asks whether the combo itself was hidden, as Form_Load does when the state is
    // unused. isVisible would not do: it is false whenever the filter panel around the combo is
    // closed, and the chosen state would be ignored after OK.
    const int stateEntry =
        stateContents && !ComboFilterState->isHidden() ? ComboFilterState->currentIndex() : 0;
    const bool finger = CheckFilterFinger->isChecked();
    const bool card = CheckFilterCard->isChecked();
    const QString name = TextFilterUserName->text();
    const members::UserTable& t = members::Users();

    // Held until the rows are sorted, and released before SelectStatusDisplay, which sets and
    // clears the same flag itself.
    filling_ = true;
    ListUser->clear();
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= t.UserTableCount; ++i) {
        const bool fingerUser = finger && HasFirstFinger(t.UserID[i]);
        if (fingerUser ? !finger : !card) continue;
        // A user whose ID is not a 32-bit number cannot be compared with the bounds and is left
        // out.
        const auto id = Int32(t.UserID[i]);
        if (!id || *id < *from || *id > *to) continue;
        if (ComboFilterDepartment->currentIndex() != 0 &&
            t.Department[i] != ComboFilterDepartment->currentText())
            continue;
        if (ComboFilterPosition->currentIndex() != 0 &&
            t.Position[i] != ComboFilterPosition->currentText())
            continue;
        // The whole first name must match, capitals included; the Name column shows DisplayName,
        // which can hold more than the first name.
        if (!name.isEmpty() && name != t.FirstName[i]) continue;
        // Entry 1 keeps License3 "0", entry 2 keeps "1", and so on. Text that is not a number,
        // such as "None", matches no entry and is listed under entry 0 alone.
        if (stateEntry > 0) {
            const auto state = Int32(t.License3[i]);
            if (!state || *state != stateEntry - 1) continue;
        }
        auto* item = new QTreeWidgetItem;
        item->setText(kUserID, t.UserID[i]);
        item->setText(kFinger, fingerUser ? QStringLiteral("Y") : QStringLiteral("N"));
        item->setText(kName, t.DisplayName[i]);
        item->setText(kCard,
                      transfer::MemberCardText(t.CardType[i], t.FacilityCode[i], t.CardID[i]));
        item->setText(kDept, stateContents ? t.License2[i] : t.Department[i]);
        item->setText(kPosition, stateContents ? t.License3[i] : t.Position[i]);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Without an explicit state the cell would show no tick box at all.
        item->setCheckState(0, Qt::Unchecked);
        rows << item;
    }
    // The rows are built without a parent and handed over in one call, which spares the view an
    // update per row; from here the list owns them.
    ListUser->addTopLevelItems(rows);
    SortUserList();
    filling_ = false;
    SelectStatusDisplay();
}

// Derives everything from the ticks as they stand, so it can be called after any change to either
// list. It leaves filling_ false whatever it was before, so a caller must finish its own fill
// first.
void F_UserSend::SelectStatusDisplay() {
    filling_ = true;
    int controllers = 0;
    for (int r = 0; r < ListController->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = ListController->topLevelItem(r);
        // Stops before the result column, so the text a run leaves there keeps its colour.
        Recolour(item, kControllerName);
        if (item->checkState(0) == Qt::Checked) ++controllers;
    }
    int cardUsers = 0, fingerUsers = 0;
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = ListUser->topLevelItem(r);
        Recolour(item, kPosition);
        if (item->checkState(0) != Qt::Checked) continue;
        // The conditional picks which of the two counters is incremented, from the Y or N that
        // UserListDisplayAll wrote into the row.
        ++(item->text(kFinger) == QLatin1String("Y") ? fingerUsers : cardUsers);
    }
    filling_ = false;
    LabelControllerTotal->setText(QString::number(controllers));
    // Counts the rows that passed the filter; LabelUserDBTotal below counts the whole table.
    LabelUserTotal->setText(QString::number(ListUser->topLevelItemCount()));
    LabelUserAtt->setText(Text(147) + u' ' + Text(103) + QStringLiteral(": ") +
                          QString::number(cardUsers) + QStringLiteral("    ") + Text(148) + u' ' +
                          Text(103) + QStringLiteral(": ") + QString::number(fingerUsers));
    LabelUserDBTotal->setText(QString::number(members::Users().UserTableCount));
    const int users = cardUsers + fingerUsers;
    // Deleting all needs no ticked user, while reading users back needs exactly one controller.
    // With two controllers and three users ticked, enrolling and both deletions are enabled and
    // reading back is not.
    cmdDeleteAll->setEnabled(controllers != 0);
    cmdEnrollUser->setEnabled(controllers != 0 && users != 0);
    cmdDeleteUser->setEnabled(controllers != 0 && users != 0);
    cmdGetUser->setEnabled(users != 0 && controllers == 1);
    cmdExit->setEnabled(true);
}

// Switching on does not simply enable the action buttons: SelectStatusDisplay decides each one
// from the ticks. The lists are disabled with the buttons, so the ticks a run walks through cannot
// be changed by hand.
void F_UserSend::AllButtonEnabled(int state) {
    const bool on = state != 0;
    if (on) {
        SelectStatusDisplay();
    } else {
        for (QPushButton* b : {cmdEnrollUser, cmdDeleteUser, cmdExit, cmdDeleteAll, cmdGetUser})
            b->setEnabled(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{cmdControllerListSelect, cmdUserListSelect,
                                                      ListController, ListUser, cmdFiltering,
                                                      CheckFilterCard, CheckFilterFinger})
        w->setEnabled(on);
}

void F_UserSend::cmdControllerListSelect_Click() {
    // Held so that the counting and recolouring happen once below instead of once per row.
    filling_ = true;
    for (int r = 0; r < ListController->topLevelItemCount(); ++r)
        ListController->topLevelItem(r)->setCheckState(
            0, controllerSelectAll_ ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    controllerSelectAll_ = !controllerSelectAll_;
    cmdControllerListSelect->setText(Text(controllerSelectAll_ ? 67 : 68));
    SelectStatusDisplay();
    // Has to come after SelectStatusDisplay, which enables the button from the ticks alone and
    // knows nothing of the tag.
    if (!cmdView->property("tag").toString().isEmpty()) cmdEnrollUser->setEnabled(false);
}

// Ticks or clears the rows now listed; users the filter left out are not touched. The flag flips
// at each press, whatever was ticked by hand in between.
void F_UserSend::cmdUserListSelect_Click() {
    filling_ = true;
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r)
        ListUser->topLevelItem(r)->setCheckState(0, userSelectAll_ ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    userSelectAll_ = !userSelectAll_;
    cmdUserListSelect->setText(Text(userSelectAll_ ? 67 : 68));
    SelectStatusDisplay();
}

void F_UserSend::ListController_ItemCheck() {
    SelectStatusDisplay();
    cmdExit->setFocus();
    if (!cmdView->property("tag").toString().isEmpty()) cmdEnrollUser->setEnabled(false);
}

void F_UserSend::ListUser_ItemCheck() {
    SelectStatusDisplay();
    cmdExit->setFocus();
}

// position counts from 1; the check keeps the index inside the six listed columns. Each column
// remembers its own direction: a stored 0 sorts descending and becomes 1, and the next click on
// that column sorts ascending and stores 0 again.
void F_UserSend::ListUser_ColumnClick(int position) {
    if (position < 1 || position > 6) return;
    int16_t& order = ColumnSortOrder[static_cast<size_t>(position)];
    sortDescending_ = order == 0;
    order = sortDescending_ ? 1 : 0;
    sortColumn_ = position - 1;
    SortUserList();
}

// Cancel merely hides the panel. Values typed before it stay in the fields and take effect at the
// next rebuild, for instance when a filter box is clicked.
void F_UserSend::cmdFilterOK_Click() {
    SSPanelUserFiltering->hide();
    UserListDisplayAll();
}

bool F_UserSend::Ask(const QString& text, const QString& title) {
    return ShowMessage(text, title, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes;
}

// Builds the closing message. With 2 of 5 users missed on 1 of 3 controllers it adds "Failed: 2 of
// 5 users, on 1 of 3 controllers" and one line per failed controller. A users value of 0 leaves
// out the user part, for work that is not done per user.
void F_UserSend::Complete(QPushButton* button, int missed, int users,
                          const QStringList& failedControllers, int controllers) {
    QString text = button->text() + QStringLiteral(" Complete");
    if (!failedControllers.isEmpty()) {
        text += QStringLiteral("\nFailed: ");
        if (users > 0) text += QStringLiteral("%1 of %2 users, on ").arg(missed).arg(users);
        text += QStringLiteral("%1 of %2 controllers\n")
                    .arg(failedControllers.size())
                    .arg(controllers) +
                failedControllers.join(u'\n');
    }
    ShowMessage(text, QStringLiteral("Complete"), MsgButtons::Ok,
                failedControllers.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
}

int F_UserSend::TickedUsers() const {
    int n = 0;
    for (int r = 0; r < ListUser->topLevelItemCount(); ++r)
        if (ListUser->topLevelItem(r)->checkState(0) == Qt::Checked) ++n;
    return n;
}

// Runs step for every ticked user on each ticked controller in turn. Done, Failed and NotAcquired
// are recorded in the pass, while EndRun stops everything. passEnd is called once per completed
// controller, after its release; a run that ended early gets neither passEnd for the current
// controller nor the closing message.
void F_UserSend::RunTickedUsers(QPushButton* button, const UserStep& step, const PassEnd& passEnd) {
    running_ = true;
    const switches::RunInProgress in_progress;
    // Optional so that it can be ended by hand before the closing message; if the function is left
    // earlier, its destructor restores painting.
    std::optional<PacedRunPaint> paced(std::in_place, *this);
    AllButtonEnabled(0);
    // A run routes an event per user; the day file is opened once for all of them.
    const engine::EventHistory::DayFileHold dayFile(engine_.History());
    const int total = TickedUsers();
    // The maximum is at least 1, because 0 to 0 would show the busy indicator.
    ProgressBar1->setRange(0, qMax(total, 1));
    ProgressBar1->setValue(0);
    // Nothing of an earlier run or controller may pass for this one's outcome.
    LabelStatus->clear();
    bool ended = false;
    int controllers = 0;
    QStringList failedControllers;
    // A set, because a user who fails on two controllers counts as one missed user in the message,
    // though both controllers are listed.
    QSet<QString> missed;
    for (int r = 0; r < ListController->topLevelItemCount() && !ended; ++r) {
        QTreeWidgetItem* controller = ListController->topLevelItem(r);
        // Comes before the tick test, so a result from an earlier run also disappears from
        // controllers not ticked now.
        controller->setText(kUserResult, QString());
        ProgressBar1->setValue(0);
        if (controller->checkState(0) != Qt::Checked) continue;
        ++controllers;
        LabelStatus->clear();
        ControllerPass pass{r + 1, total};
        for (int u = 0; u < ListUser->topLevelItemCount(); ++u) {
            QTreeWidgetItem* row = ListUser->topLevelItem(u);
            if (row->checkState(0) != Qt::Checked) continue;
            LabelStatusUp->setText(ControllerLine(pass.k));
            const Outcome outcome = step(pass, row);
            if (outcome == Outcome::EndRun) {
                ended = true;
                break;
            }
            pass.lastDone = outcome == Outcome::Done;
            if (outcome != Outcome::Done) pass.anyFailed = true;
            if (outcome == Outcome::Failed) pass.missed << row->text(kUserID);
            // The controller could not be acquired, so trying the other users would be pointless.
            // This user and all ticked ones after it count as missed: with five ticked and the
            // third refused, three are missed. The error text is fetched here, before later
            // controller calls could replace it.
            if (outcome == Outcome::NotAcquired) {
                pass.reached = false;
                pass.error = Mod_TQ7000::fnc_GetLastErrorText(pass.k);
                for (int rest = u; rest < ListUser->topLevelItemCount(); ++rest)
                    if (ListUser->topLevelItem(rest)->checkState(0) == Qt::Checked)
                        pass.missed << ListUser->topLevelItem(rest)->text(kUserID);
            }
            // A close request ends the run after the user in progress.
            if (switches::CloseRequested()) {
                ended = true;
                break;
            }
            // Tested after the close request, so that a close at this point ends the whole run and
            // not just this controller's pass.
            if (outcome == Outcome::NotAcquired) break;
            ProgressBar1->setValue(ProgressBar1->value() + 1);
        }
        // Releases the controller on every way out of the user loop, an ended run included, and
        // before passEnd. A failed release makes the pass count as failed even if each user went
        // through.
        if (!pass.held.Release()) {
            pass.anyFailed = true;
            pass.lastDone = false;
        }
        if (ended) break;
        passEnd(pass, controller);
        // A controller that was not reached gets its error text; the user count would add nothing,
        // since the cause is the same for all the users left over.
        if (!pass.reached)
            failedControllers << NotReachedLine(pass.k, pass.error);
        else if (!pass.missed.isEmpty())
            failedControllers
                << ControllerLine(pass.k) +
                       QStringLiteral(": %1 of %2 users failed").arg(pass.missed.size()).arg(total);
        for (const QString& id : pass.missed) missed.insert(id);
    }
    // Painting comes back first, so that the final texts and button states show while the message
    // box is open.
    paced.reset();
    running_ = false;
    AllButtonEnabled(1);
    if (!ended)
        Complete(button, static_cast<int>(missed.size()), total, failedControllers, controllers);
}

QString F_UserSend::ControllerLine(int k) {
    const site::ControllerTable& c = site::Controllers();
    return c.ID[k] + QStringLiteral(" (") + c.ControllerName[k] + u')';
}

QString F_UserSend::NotReachedLine(int k, const QString& error) {
    return ControllerLine(k) + QStringLiteral(": not reached (") + error + u')';
}

std::array<QWidget*, 3> F_UserSend::RunStatusWidgets() const {
    return {LabelStatusUp, LabelStatus, ProgressBar1};
}

// Lives as long as a run's status is painted at the timer's pace. Two of these must not overlap,
// since the end of one would switch updates on and stop the timer for the other.
F_UserSend::PacedRunPaint::PacedRunPaint(F_UserSend& form) : form_(form) {
    // A bar repaints the window at once at each step; a label waits for the next pump. Neither
    // does while its updates are off.
    for (QWidget* w : form_.RunStatusWidgets()) w->setUpdatesEnabled(false);
    form_.paintTimer_->start();
}

F_UserSend::PacedRunPaint::~PacedRunPaint() {
    // A tick after this point would switch the updates off again, and the status would stay
    // frozen.
    form_.paintTimer_->stop();
    for (QWidget* w : form_.RunStatusWidgets()) w->setUpdatesEnabled(true);
}

// Lets the status widgets paint for one moment and then holds them again. As a timer slot it runs
// when events are processed during a run, so a long step without that leaves the old status
// standing.
void F_UserSend::PaintRunStatus() {
    for (QWidget* w : RunStatusWidgets()) w->setUpdatesEnabled(true);
    ProgressBar1->repaint();  // with whatever else of the window waits to be painted
    for (QWidget* w : RunStatusWidgets()) w->setUpdatesEnabled(false);
}

// Texts pile up in the label until RunTickedUsers clears it at the start of the next controller.
void F_UserSend::AppendStatus(const QString& text) {
    LabelStatus->setText(LabelStatus->text() + text);
}

// The handler name is wrapped into the logged routine name: "cmdGetUser_Click" becomes
// "F_UserSend_cmdGetUser_Click_err". The error number is 0, as the description carries the cause.
void F_UserSend::LogRunError(const QString& handler, const QString& description) {
    mdl_function::fnc_ErrorLog({0, description, QStringLiteral("F_UserSend")},
                               QStringLiteral("F_UserSend_") + handler + QStringLiteral("_err"));
}

void F_UserSend::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The lists get their new size from the layout after this event.
    QTimer::singleShot(0, this, [this] {
        FitColumns(ListController, kControllerShares);
        FitColumns(ListUser, kUserShares);
    });
}

void F_UserSend::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject the dialog on Escape, passing by the running_ test that guards the Exit
    // button.
    if (event->key() == Qt::Key_Escape) return;  // Exit is the way out
    QDialog::keyPressEvent(event);
}
