#include "users/f_viewuserlist.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <span>

#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_cardfunction.h"
#include "data/site_link.h"
#include "data/site_tables.h"
#include "data/user_table.h"

namespace {

QString Text(int n) {
    return Mod_LanguageTable::LanguageTable()[static_cast<size_t>(n)];
}

// Words of a user-list record.
constexpr size_t kCardFlag = 4, kFinger1Flag = 8, kFinger2Flag = 12, kManagerFlag = 20,
                 kCardBytes = 24;

int32_t Word(const uint8_t* record, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | record[offset + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
}

struct Column {
    const char* key;
    int share;  // of 510
};
constexpr Column kControllerColumns[] = {{"LVNo", 100}, {"LVID", 150}, {"LVName", 350}};
constexpr Column kUserColumns[] = {{"LVNo", 50},      {"LVUserID", 80}, {"LVUserName", 100},
                                   {"LVDept", 70},    {"LVClass", 70},  {"LVTCard", 40},
                                   {"LVTCardID", 70}, {"LVTFP1", 40},   {"LVTFP2", 40}};

void SetColumns(QTreeWidget* list, const QStringList& titles, std::span<const Column> columns) {
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(titles);
    const int width = list->width() - 2 * list->frameWidth();
    // The shares add up to more than 510: taken of 510, the last columns would lie beyond the
    // list's right edge. Taken of their sum, every column is in view.
    int total = 0;
    for (const Column& c : columns) total += c.share;
    total = std::max(total, 510);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list->setColumnWidth(i, width * columns[static_cast<size_t>(i)].share / total);
}

// The number part of the card text decoded with the site's card type.
QString CardNumber(const uint8_t* record) {
    try {
        const std::string text = Mod_CardFunction::fnc_CardDataToText(
            Setup().CARDTYPE, std::span<const uint8_t>(record + kCardBytes, 8));
        return QString::fromStdString(text.substr(0, text.find(',')));
    } catch (const Mod_CardFunction::CardDataError&) {
        return {};
    }
}

}  // namespace

F_ViewUserList::F_ViewUserList(SiteLink& site, QWidget* parent) : QDialog(parent), site_(site) {
    setObjectName(QStringLiteral("F_ViewUserList"));
    // No close box: Exit is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListController = new QTreeWidget(this);
    ListController->setObjectName(QStringLiteral("ListController"));
    ListController->setRootIsDecorated(false);
    ListUser = ResultList(this, QStringLiteral("ListUser"));
    cmdViewUserListTQ7000 = NamedButton(this, "cmdViewUserListTQ7000");
    cmdListPrint = NamedButton(this, "cmdListPrint");
    cmdExit = NamedButton(this, "cmdExit");
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelUserTotal = new QLabel(this);
    LabelUserTotal->setObjectName(QStringLiteral("LabelUserTotal"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Combogubun = new QComboBox(this);
    Combogubun->setObjectName(QStringLiteral("Combogubun"));

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(ListController, 1);
    left->addWidget(Combogubun);
    left->addWidget(cmdViewUserListTQ7000);
    left->addWidget(cmdListPrint);
    left->addWidget(cmdExit);
    auto* right = new QVBoxLayout;
    auto* status = new QHBoxLayout;
    status->addWidget(LabelStatus, 1);
    status->addWidget(LabelUserTotal);
    right->addLayout(status);
    right->addWidget(ProgressBar1);
    right->addWidget(ListUser, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 5);
    resize(1000, 560);

    Form_Load();

    connect(cmdViewUserListTQ7000, &QPushButton::clicked, this,
            [this] { cmdViewUserListTQ7000_Click(); });
    connect(cmdListPrint, &QPushButton::clicked, this,
            [this] { Mod_GeneralFun::fnc_ListViewToCsv(ListUser, QStringLiteral("1")); });
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        if (!reading_) reject();
    });
    connect(ListController, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) {
                if (column == 0) ListController_ItemCheck(item);
            });
    connect(ListUser->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListUser_ColumnClick(section + 1); });
}

void F_ViewUserList::Form_Load() {
    Combogubun->addItems(
        {QStringLiteral("전체"), QStringLiteral("사용자"), QStringLiteral("관리자")});
    Combogubun->setCurrentIndex(0);
    Combogubun->setVisible(InterOn(Setup(), 5));

    Mod_MutiLanguage::SetLanguage_ViewUserList(this);
    ApplyFormFont(this);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    if (layout()) layout()->activate();  // the lists' widths are known from here
    ListController->clear();
    ListUser->clear();
    SetColumns(ListController, {Text(97), Text(98), Text(194)}, kControllerColumns);
    SetColumns(ListUser,
               {Text(97), Text(105), Text(102), Text(125), Text(106), Text(147), Text(114),
                Text(149) + u'1', Text(149) + u'2'},
               kUserColumns);
    ListUser->sortItems(0, Qt::AscendingOrder);

    const site::ControllerTable& c = site::Controllers();
    const QSignalBlocker blocker(ListController);
    const int count = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) {
        auto* item = new QTreeWidgetItem(
            ListController,
            {QString::number(k).rightJustified(3, u'0'), c.ID[k], c.ControllerName[k]});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    ControlsDisplay();
}

void F_ViewUserList::ControlsDisplay() {
    cmdViewUserListTQ7000->setEnabled(false);
    const QSignalBlocker blocker(ListController);
    for (int i = 0; i < ListController->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListController->topLevelItem(i);
        const bool ticked = item->checkState(0) == Qt::Checked;
        if (ticked) cmdViewUserListTQ7000->setEnabled(true);
        for (int column = 0; column < 3; ++column)
            item->setForeground(column, ticked ? QColor(0, 0, 255) : QColor(0, 0, 0));
    }
    ShowUserTotal();
}

void F_ViewUserList::ShowUserTotal() {
    cmdListPrint->setEnabled(ListUser->topLevelItemCount() > 0);
    LabelUserTotal->setText(Text(28) + Text(157) + QStringLiteral(" : ") +
                            QString::number(ListUser->topLevelItemCount()));
}

void F_ViewUserList::cmdViewUserListTQ7000_Click() {
    if (reading_) return;
    reading_ = true;
    cmdExit->setEnabled(false);
    cmdViewUserListTQ7000->setEnabled(false);
    cmdListPrint->setEnabled(false);
    ListUser->clear();
    LabelStatus->setText(QStringLiteral("-----"));
    // Rows go in unsorted and are sorted once at the end.
    ListUser->setUpdatesEnabled(false);

    // The table does not change during a read: one index serves every row.
    BuildUserIndex();
    bool acquired = true;
    for (int k = 1; k <= ListController->topLevelItemCount() && acquired; ++k) {
        ProgressBar1->setRange(0, kProgressUsers);
        ProgressBar1->setValue(0);
        if (ListController->topLevelItem(k - 1)->checkState(0) != Qt::Checked) continue;
        ReadMachineNumber =
            static_cast<int16_t>(ListController->topLevelItem(k - 1)->text(1).toInt());
        if (!Mod_TQ7000::fnc_EnableDevice(k, false)) {
            LabelStatus->setText(Mod_TQ7000::fnc_GetLastErrorText(k));
            // A half-done acquire may have reserved the terminal: give it back all the same.
            Mod_TQ7000::fnc_EnableDevice(k, true);
            acquired = false;
            break;
        }
        ReadController(k);
        Mod_TQ7000::fnc_EnableDevice(k, true);
    }
    ListUser->addTopLevelItems(pending_);
    pending_.clear();
    ListUser->sortItems(ListUser->sortColumn() < 0 ? 0 : ListUser->sortColumn(),
                        Qt::AscendingOrder);
    ListUser->setUpdatesEnabled(true);
    if (acquired) {
        ProgressBar1->setValue(ProgressBar1->maximum());
        ControlsDisplay();
    } else {
        ShowUserTotal();  // the list was cleared: an earlier read's count would mislead
    }
    cmdExit->setEnabled(true);
    cmdViewUserListTQ7000->setEnabled(true);
    reading_ = false;
}

void F_ViewUserList::ReadController(int k) {
    device::TRV9QPC* control = device::TRV9QPC1().Element(k);
    if (!control) return;
    const bool listed = control->ReadAllUserID(ReadMachineNumber) != device::False;
    LabelStatus->setText(Mod_TQ7000::fnc_GetLastErrorText(k));
    if (!listed) return;
    std::vector<int32_t> buffer(device::kEnrollInts);
    int16_t number = 0;
    while (control->GetAllUserID(ReadMachineNumber, ReadUserID, buffer.data()) != device::False) {
        std::memcpy(ReadUserRecord.data(), buffer.data(), kRecordBytes);
        number = static_cast<int16_t>(number + 1);
        AddUserRow(number, ReadUserID, ReadUserRecord.data());
        // Past the bar's scale the bar stays full and the read goes on.
        if (ProgressBar1->value() < ProgressBar1->maximum())
            ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
}

void F_ViewUserList::AddUserRow(int16_t number, int32_t user_id, const uint8_t* record) {
    const QString id = QString::number(user_id).rightJustified(8, u'0');
    if (!reading_) BuildUserIndex();
    const int index = userIndex_.value(id, 0);
    const users::UserTable& t = users::Users();
    const bool mobile = InterOn(Setup(), 5);
    const int filter = Combogubun->currentIndex();
    if (mobile && filter > 0) {
        if (index == 0) return;
        const int user_class = t.UserClass[index].toInt();
        if (filter == 1 && user_class != 0) return;
        if (filter == 2 && user_class <= 0) return;
    }
    const QString none = Text(37);
    QString name = none, department = none;
    if (index > 0) {
        name = t.DisplayName[index];
        department = t.Department[index];
    } else if (mobile) {
        QString found_name, mobile_id;
        if (site_.DoorViewMember(QString::number(user_id), found_name, mobile_id)) {
            name = found_name;
            department = mobile_id;
        }
    }
    QString card = none, card_id = none;
    if (Word(record, kCardFlag) == 1) {
        card = QStringLiteral("Yes");
        card_id = CardNumber(record);
        if (card_id == QLatin1String("0000000000"))
            card_id = index > 0 ? t.CardID[index] : QString();
    }
    const auto yes = [&](size_t offset) {
        return Word(record, offset) == 1 ? QStringLiteral("Yes") : none;
    };
    auto* item =
        new QTreeWidgetItem({QString::number(number).rightJustified(4, u'0'), id, name, department,
                             Word(record, kManagerFlag) == 1 ? Text(104) : Text(103), card, card_id,
                             yes(kFinger1Flag), yes(kFinger2Flag)});
    // During a read the rows go in together at its end.
    if (reading_)
        pending_ << item;
    else
        ListUser->addTopLevelItem(item);
}

void F_ViewUserList::BuildUserIndex() {
    const users::UserTable& t = users::Users();
    const int count = std::min<int>(t.UserTableCount, static_cast<int>(t.UserID.size()) - 1);
    userIndex_.clear();
    userIndex_.reserve(count);
    // The first of equal IDs wins, as a search from the top finds it.
    for (int i = count; i >= 1; --i) userIndex_.insert(t.UserID[i], i);
}

void F_ViewUserList::ListUser_ColumnClick(int column) {
    if (column < 0 || column >= static_cast<int>(ColumnSortOrder.size())) return;
    int16_t& flag = ColumnSortOrder[static_cast<size_t>(column)];
    const Qt::SortOrder order = Mod_GeneralFun::NextSortOrder(flag);
    ListUser->sortItems(column - 1, order);
}

void F_ViewUserList::ListController_ItemCheck(QTreeWidgetItem* clicked) {
    const int chosen = clicked->text(0).toInt();
    {
        const QSignalBlocker blocker(ListController);
        for (int i = 0; i < ListController->topLevelItemCount(); ++i)
            ListController->topLevelItem(i)->setCheckState(
                0, i + 1 == chosen ? Qt::Checked : Qt::Unchecked);
    }
    ControlsDisplay();
}

void F_ViewUserList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the only way out
    QDialog::keyPressEvent(event);
}
