#include "users/f_viewuserlist.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <span>

#include "config/controller_list_frame.h"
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
#include "data/polling.h"
#include "data/site_link.h"
#include "data/site_tables.h"
#include "data/user_lookup.h"
#include "data/user_table.h"
#include "platform/byte_order.h"
#include "platform/pump.h"

namespace {

using Mod_LanguageTable::Text;

// Words of a user-list record.
constexpr size_t kCardFlag = 4, kFinger1Flag = 8, kFinger2Flag = 12, kManagerFlag = 20,
                 kCardBytes = 24;

int32_t Word(const uint8_t* record, size_t offset) {
    return static_cast<int32_t>(platform::GetLe32(record + offset));
}

constexpr ControllerListFrame::Column kUserColumns[] = {
    {"LVNo", 50},    {"LVUserID", 80},  {"LVUserName", 100}, {"LVDept", 70}, {"LVClass", 70},
    {"LVTCard", 40}, {"LVTCardID", 70}, {"LVTFP1", 40},      {"LVTFP2", 40}};

// The shares add up to more than 510: taken of 510, the last columns would lie beyond the
// list's right edge. Taken of their sum, every column is in view.
int WholeOf(std::span<const ControllerListFrame::Column> columns) {
    int total = 0;
    for (const ControllerListFrame::Column& c : columns) total += c.share;
    return std::max(total, 510);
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

F_ViewUserList::F_ViewUserList(SiteLink& site, QWidget* parent)
    : DeviceWindow(parent), ControllerListFrame(this), site_(site) {
    setObjectName(QStringLiteral("F_ViewUserList"));
    // No close box: Exit is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    ListUser = AddLists(QStringLiteral("ListUser"),
                        [this](QTreeWidgetItem* item) { ListController_ItemCheck(item); });
    cmdViewUserListTQ7000 = NamedButton(this, "cmdViewUserListTQ7000");
    cmdListPrint = NamedButton(this, "cmdListPrint");
    cmdExit = NamedButton(this, "cmdExit");
    AddStatus();
    Combogubun = new QComboBox(this);
    Combogubun->setObjectName(QStringLiteral("Combogubun"));
    LayOut({Combogubun, cmdViewUserListTQ7000, cmdListPrint, cmdExit}, 0, cmdListPrint);

    Form_Load();

    connect(cmdViewUserListTQ7000, &QPushButton::clicked, this,
            [this] { cmdViewUserListTQ7000_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    // Exit and the title bar's close cut a read under way; the window leaves as it ends.
    device_wait::KeepLive(this);
    device_wait::KeepLive(cmdExit);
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
    SetControllerColumns(WholeOf(kControllerColumns));
    SetResultColumns({Text(97), Text(105), Text(102), Text(125), Text(106), Text(147), Text(114),
                      Text(149) + u'1', Text(149) + u'2'},
                     kUserColumns, WholeOf(kUserColumns));
    ListUser->sortItems(0, Qt::AscendingOrder);

    const site::ControllerTable& c = site::Controllers();
    const int count = std::clamp<int>(c.ControllerCount, 0, site::kMaxControllers);
    for (int k = 1; k <= count; ++k) AddController(k, c.ID[k], c.ControllerName[k]);
    ControlsDisplay();
}

void F_ViewUserList::ControlsDisplay() {
    cmdViewUserListTQ7000->setEnabled(ShowTicks() > 0);
    ShowUserTotal();
}

void F_ViewUserList::ShowUserTotal() {
    cmdListPrint->setEnabled(ListUser->topLevelItemCount() > 0);
    LabelUserTotal->setText(Text(28) + Text(157) + QStringLiteral(" : ") +
                            QString::number(ListUser->topLevelItemCount()));
}

void F_ViewUserList::cmdViewUserListTQ7000_Click() {
    if (reading_) return;
    // Declared first, so that a leave asked during the read is done once all else has ended.
    const WindowDeviceWork::Scope work(work_);
    reading_ = true;
    // Exit stays enabled: against a silent controller the read would otherwise hold the window
    // for the link's time-outs.
    cmdViewUserListTQ7000->setEnabled(false);
    cmdListPrint->setEnabled(false);
    ListUser->clear();
    LabelStatus->setText(QStringLiteral("-----"));
    // Rows go in unsorted and are sorted once at the end.
    ListUser->setUpdatesEnabled(false);

    // The table does not change during a read: one index serves every row.
    userIndex_ = members::UserIndex();
    bool acquired = true;
    for (int k = 1; k <= ListController->topLevelItemCount() && acquired; ++k) {
        ProgressBar1->setRange(0, kProgressUsers);
        ProgressBar1->setValue(0);
        if (ListController->topLevelItem(k - 1)->checkState(0) != Qt::Checked) continue;
        ReadMachineNumber =
            static_cast<int16_t>(ListController->topLevelItem(k - 1)->text(1).toInt());
        if (!Mod_TQ7000::fnc_EnableDevice(k, false)) {
            EndLeaveCancel();
            LabelStatus->setText(Mod_TQ7000::fnc_GetLastErrorText(k));
            // A half-done acquire may have reserved the terminal: give it back all the same.
            Mod_TQ7000::fnc_EnableDevice(k, true);
            acquired = false;
            break;
        }
        if (!work_.LeaveAsked()) ReadController(k);
        EndLeaveCancel();
        // Given back even when Exit cut the read: a reserved terminal serves no cards.
        Mod_TQ7000::fnc_EnableDevice(k, true);
        if (work_.LeaveAsked()) break;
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

void F_ViewUserList::done(int result) {
    // Only its own read is cut for a leave; inside any other wait the window stays.
    if (!work_.Busy()) {
        DeviceWindow::done(result);
        return;
    }
    if (work_.LeaveAsked()) return;
    work_.LeaveWhenDone(result);
    cmdExit->setEnabled(false);
    CutRead();
}

void F_ViewUserList::CutRead() {
    // As a close request does: every wait of the libraries ends, the exchange under way first.
    cancelledBefore_ = PlatformCancelled();
    cancelSet_ = true;
    PlatformSetCancel(1);
}

void F_ViewUserList::EndLeaveCancel() {
    if (!cancelSet_) return;
    cancelSet_ = false;
    // A close request that came meanwhile keeps its own.
    PlatformSetCancel(cancelledBefore_ != 0 || switches::CloseRequested() ? 1 : 0);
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
    const int index = reading_ ? userIndex_.Find(id) : members::FindUser(id);
    const members::UserTable& t = members::Users();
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

void F_ViewUserList::ListUser_ColumnClick(int column) {
    SortResults(column);
}

void F_ViewUserList::ListController_ItemCheck(QTreeWidgetItem* clicked) {
    TickOnly(clicked);
    ControlsDisplay();
}

void F_ViewUserList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // Exit is the only way out
    QDialog::keyPressEvent(event);
}
