/*
 * Drives the dialog that finds terminals on the LAN, changes the network settings of one, and
 * manages its master cards and wave resource. Read copies the controls into members and Show
 * copies the members back, so a handler reads, works on members and then shows. A search fills
 * devices_, choosing a row copies its record to selected_ and to the target fields, and Refresh
 * copies selected_ into the edited fields and hands the target to setter_. Table rows and devices_
 * share one order, because a row number is used as an index.
 */
#include "zentrimdlg.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "about_dlg.h"
#include "ansi_text.h"
#include "ip_address_edit.h"

namespace zentrim {

// Indexed by a record's Language, so the order is that of the language numbers. A name added here
// needs kMaxLanguage raised with it, since records are clamped to that index.
const char* const DeviceLanguageNames[5] = {"English", "한국어", "简体中文", "繁体中文", "Türkçe"};
const char* const PrinterProtocolNames[7] = {"None",
                                             "Apeosport Normal",
                                             "Apeosport Sophia",
                                             "Docucentre XPMS",
                                             "Docucentre Smartwhere",
                                             "Printer XPMS",
                                             "Printer Smartwhere"};
const char* const WiegandFormatNames[9] = {"26", "32 (UID)", "32 (MI)", "34 (UID)", "34 (MI)",
                                           "35", "37",       "56",      "64"};

namespace {

constexpr uint32_t kDefaultTargetIp = 0xC0A801E0;  // 192.168.1.224
constexpr uint32_t kNoAddress = 0xFFFFFFFF;
constexpr uint32_t kMaxLanguage = 4;
// The machine IDs the initial-setting tool and the terminals take.
constexpr uint32_t kMinMachineId = 1;
constexpr uint32_t kMaxMachineId = 255;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

void SetCell(QTableWidget* list, int row, int column, const QString& text, bool centred = true) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    // The table takes ownership of the item and deletes the one it replaces, so a cell can be
    // rewritten without any cleanup here.
    list->setItem(row, column, item);
}

}  // namespace

CZentrimDlg::CZentrimDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Zentrim v1.7");
    // Read and the handlers reach the message box, the question and the file chooser through these
    // members, so replacing one changes it wherever it is called.
    showMessage = [this](const QString& text) { QMessageBox::warning(this, "Zentrim", text); };
    askYesNo = [this](const QString& text) {
        return QMessageBox::question(this, "Zentrim", text) == QMessageBox::Yes;
    };
    chooseWaveFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), "WavResource Files(*.bin)");
    };
    BuildForm();
    auto* about = new QAction("&About Zentrim...", this);
    connect(about, &QAction::triggered, this, [this] {
        CAboutDlg box(this);
        box.exec();
    });
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    languageCombo_->setCurrentIndex(-1);
    // Show comes before the refresh, whose Read would otherwise overwrite text members such as
    // status_ with whatever the untouched controls hold.
    Show();
    // The resource leaves several operation buttons disabled; the refresh step enables all.
    for (QPushButton* b : operationButtons_) b->setEnabled(false);
    RefreshSelectedDevice();
    setFixedSize(sizeHint());
}

// Every click on a button made here runs inside an Action. The handler may open another one
// itself, as OnBnClickedSearch does; the depth count allows for that.
QPushButton* CZentrimDlg::Button(int id, const QString& text,
                                 const std::function<void()>& onClick) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString("c%1").arg(id));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, onClick] {
        const Action action(*this);
        onClick();
    });
    return b;
}

// Only the outermost Action clears messageShown_. A search click nests three deep, through the
// button, the search and the clear, and its several calls to Read still show at most one message.
CZentrimDlg::Action::Action(CZentrimDlg& dlg) : dlg_(dlg) {
    if (dlg_.actionDepth_++ == 0) dlg_.messageShown_ = false;
}

CZentrimDlg::Action::~Action() {
    --dlg_.actionDepth_;
}

void CZentrimDlg::keyPressEvent(QKeyEvent* event) {
    // Neither key closes the dialog: it closes through its close box only.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Runs every step, whatever used says: a valid control always reaches its member, and a refused
// one leaves the member at its last good value. used only decides which refusals count, so a bad
// field the caller does not need neither stops it nor shows a message.
bool CZentrimDlg::Read(Fields used) {
    const uint32_t any = 0xFFFFFFFF, port = 0xFFFF;
    const auto range = [](uint32_t max) {
        return max == 0xFFFFFFFF ? QString("Please enter an unsigned integer.")
                                 : QString("Please enter an integer between 0 and %1.").arg(max);
    };
    const auto number = [&](QLineEdit* edit, uint32_t& member, uint32_t max) {
        bool ok = false;
        // Parsed in 64 bits, so that 4294967296 is seen as too large and refused instead of
        // wrapping to 0 in the 32-bit member.
        const qulonglong v = edit->text().toULongLong(&ok);
        if (!ok || v > max) return range(max);
        member = static_cast<uint32_t>(v);
        return QString();
    };
    // Every octet is checked here too: a field can be given a value without a key press.
    const auto address = [&](IpAddressEdit* edit, uint32_t& member) {
        const std::optional<uint32_t> a = edit->Address();
        // 255 is the bound of one octet, which is what the message is about, not of the whole
        // address.
        if (!a) return range(255);
        member = *a;
        return QString();
    };
    const auto text = [](QString& member, const QString& value) {
        member = value;
        return QString();
    };
    // The door time goes as a signed 32-bit number: more would arrive as another time.
    const auto doorTime = [&] {
        if (!DoorTimeNumber(doorOpenTimeEdit_->text()))
            return QString("Please enter an integer between -2147483648 and 2147483647.");
        // The member keeps the text as typed; the number is only tested here.
        doorOpenTime_ = doorOpenTimeEdit_->text();
        return QString();
    };
    // The position of a step is its Field value, since the loop below casts i to Field. Steps and
    // enumerators must stay in the same order, or a refusal would be matched against the wrong bit
    // of used.
    const struct {
        std::function<QString()> read;
        QWidget* control;
    } steps[] = {
        {[&] { return number(searchTimeEdit_, searchTime_, any); }, searchTimeEdit_},
        {[&] { return text(uniqueIdText_, uniqueIdLabel_->text()); }, uniqueIdLabel_},
        {[&] { return number(machineIdEdit_, machineId_, any); }, machineIdEdit_},
        {[&] { return address(ipEdit_, ipAddress_); }, ipEdit_},
        {[&] { return address(maskEdit_, subnetMask_); }, maskEdit_},
        {[&] { return address(gatewayEdit_, gateway_); }, gatewayEdit_},
        {[&] { return number(portEdit_, port_, port); }, portEdit_},
        {[&] { return text(cardName_, cardNameEdit_->text()); }, cardNameEdit_},
        {[&] { return number(cardNo0Edit_, cardNo0_, any); }, cardNo0Edit_},
        {[&] { return number(cardNo1Edit_, cardNo1_, any); }, cardNo1Edit_},
        {[&] { return address(serverIpEdit_, serverIp_); }, serverIpEdit_},
        {[&] { return number(serverPortEdit_, serverPort_, port); }, serverPortEdit_},
        {[&] { return address(printerIpEdit_, printerIp_); }, printerIpEdit_},
        {[&] { return text(status_, statusLabel_->text()); }, statusLabel_},
        {doorTime, doorOpenTimeEdit_},
        {[&] { return address(fpServerIpEdit_, fpServerIp_); }, fpServerIpEdit_},
        {[&] { return number(fpServerPortEdit_, fpServerPort_, any); }, fpServerPortEdit_},
        {[&] { return number(targetIdEdit_, targetMachineId_, any); }, targetIdEdit_},
        {[&] { return address(targetIpEdit_, targetIp_); }, targetIpEdit_},
        {[&] { return number(targetPortEdit_, targetPort_, any); }, targetPortEdit_},
    };
    // Catches a step or enumerator added on one side only; it compares counts, so two swapped
    // steps would still compile.
    static_assert(std::size(steps) == static_cast<size_t>(Field::All));
    bool ok = true;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const QString error = steps[i].read();
        // Only the first refusal that counts is reported. With both the IP address and the port in
        // used and both bad, the address step comes first and gets the message and the focus; the
        // port is passed over in silence.
        if (error.isEmpty() || !ok || !(used & Bit(static_cast<Field>(i)))) continue;
        ok = false;
        if (!messageShown_) {
            // Set before the box opens, because a modal box runs its own event loop and a Read
            // reached from there should already find the flag.
            messageShown_ = true;
            showMessage(error);
        }
        steps[i].control->setFocus();
    }
    return ok;
}

// Rewrites all the fields Read covers, so text typed since the last Read is lost, and a refused
// entry goes back to the member's value: 70000 typed as the port over 5005 becomes 5005 again. The
// language and card type combos are not touched; they hold their own state.
void CZentrimDlg::Show() {
    searchTimeEdit_->setText(QString::number(searchTime_));
    uniqueIdLabel_->setText(uniqueIdText_);
    machineIdEdit_->setText(QString::number(machineId_));
    ipEdit_->SetAddress(ipAddress_);
    maskEdit_->SetAddress(subnetMask_);
    gatewayEdit_->SetAddress(gateway_);
    portEdit_->setText(QString::number(port_));
    cardNameEdit_->setText(cardName_);
    cardNo0Edit_->setText(QString::number(cardNo0_));
    cardNo1Edit_->setText(QString::number(cardNo1_));
    serverIpEdit_->SetAddress(serverIp_);
    serverPortEdit_->setText(QString::number(serverPort_));
    printerIpEdit_->SetAddress(printerIp_);
    statusLabel_->setText(status_);
    doorOpenTimeEdit_->setText(doorOpenTime_);
    fpServerIpEdit_->SetAddress(fpServerIp_);
    fpServerPortEdit_->setText(QString::number(fpServerPort_));
    targetIdEdit_->setText(QString::number(targetMachineId_));
    targetIpEdit_->SetAddress(targetIp_);
    targetPortEdit_->setText(QString::number(targetPort_));
}

// Fills columns 2 to 11. Columns 0 and 1, the row number and the unique ID, are written once when
// the row is inserted. Language must already be within DeviceLanguageNames, which
// SetDeviceListItem sees to.
void CZentrimDlg::WriteDeviceRow(int row, const DeviceDiscoverResponse& r) {
    const QString cells[] = {
        QString::number(r.MachineId),    Text(AddressText(r.IpAddress)),
        Text(AddressText(r.SubnetMask)), Text(AddressText(r.Gateway)),
        QString::number(r.Port),         QString::fromUtf8(DeviceLanguageNames[r.Language]),
        Text(AddressText(r.ServerIp)),   QString::number(r.ServerPort),
        Text(AddressText(r.PrinterIp)),  Text(AnsiToUtf8(FirmwareText(r)))};
    for (int i = 0; i < 10; ++i) SetCell(deviceList_, row, i + 2, cells[i]);
}

// A negative index appends the record to devices_ and to the table; any other index only rewrites
// that row, and the caller has updated devices_ itself. The clamp also changes the caller's
// record: a Language of 9 becomes 4.
void CZentrimDlg::SetDeviceListItem(DeviceDiscoverResponse& record, int index) {
    if (record.Language > kMaxLanguage) record.Language = kMaxLanguage;
    // Without the blocker, changing the table could set off its selection handling halfway through
    // the update.
    const QSignalBlocker quiet(deviceList_);
    if (index < 0) {
        devices_.push_back(record);
        const int row = static_cast<int>(devices_.size()) - 1;
        deviceList_->insertRow(row);
        SetCell(deviceList_, row, 0, QString::number(row + 1), false);
        SetCell(deviceList_, row, 1, Text(UniqueIdText(record.UniqueIdLow, record.UniqueIdHigh)));
        WriteDeviceRow(row, record);
    } else if (index < deviceList_->rowCount()) {
        WriteDeviceRow(index, record);
    }
}

void CZentrimDlg::RefreshSelectedDevice() {
    Refresh(0);
}

// Stops before changing the selection's fields when a field in used is refused. Otherwise it loads
// the edited fields from selected_, renews setter_, enables the operation buttons and shows the
// result.
bool CZentrimDlg::Refresh(Fields used) {
    if (!Read(used)) return false;
    // A unique ID with both halves zero stands for no selection, as in a default record.
    if (selected_.UniqueIdLow != 0 || selected_.UniqueIdHigh != 0) {
        machineId_ = selected_.MachineId;
        ipAddress_ = selected_.IpAddress;
        subnetMask_ = selected_.SubnetMask;
        gateway_ = selected_.Gateway;
        port_ = selected_.Port;
        selectedIdLow_ = selected_.UniqueIdLow;
        selectedIdHigh_ = selected_.UniqueIdHigh;
        uniqueIdText_ = "Selected Device : " + Text(UniqueIdText(selectedIdLow_, selectedIdHigh_));
        languageCombo_->setCurrentIndex(
            static_cast<int>(std::min(selected_.Language, kMaxLanguage)));
        serverIp_ = selected_.ServerIp;
        serverPort_ = selected_.ServerPort;
        printerIp_ = selected_.PrinterIp;
    } else {
        machineId_ = ipAddress_ = subnetMask_ = gateway_ = 0;
        port_ = 5005;
        selectedIdLow_ = selectedIdHigh_ = 0;
        uniqueIdText_ = "Selected Device : ";
        serverIp_ = serverPort_ = printerIp_ = 0;
    }
    // The target comes from the target fields as Read left them, so one typed by hand is passed on
    // even where it differs from the selected record.
    setter_.Init(&selected_, targetMachineId_, targetIp_, targetPort_);
    for (QPushButton* b : operationButtons_) b->setEnabled(true);
    Show();
    return true;
}

// Reads first, so that valid entries in the other fields survive the Show below. Only selected_
// and the target fields change here; the edited network fields follow at the next Refresh. With no
// row chosen, the target keeps its values.
void CZentrimDlg::SelectDevice() {
    Read();
    // The row whose selection changed, so a keyboard choice addresses the row it chose.
    const QList<QTableWidgetItem*> chosen = deviceList_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.first()->row();
    selected_ = DeviceDiscoverResponse{};
    if (row >= 0 && row < static_cast<int>(devices_.size())) {
        selected_ = devices_[row];
        targetMachineId_ = selected_.MachineId;
        targetIp_ = selected_.IpAddress;
        targetPort_ = selected_.Port;
        Show();
    }
}

void CZentrimDlg::SelectMasterCard() {
    const QList<QTableWidgetItem*> chosen = cardList_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : chosen.first()->row();
    const auto& list = setter_.GetCards();
    // The row serves as an index because FillMasterCardList adds rows in the order of GetCards.
    // With no valid row, the card chosen before stays.
    if (row >= 0 && row < static_cast<int>(list.size())) selectedCard_ = list[row];
}

void CZentrimDlg::ShowMasterCard() {
    if (selectedCard_.CardNo0 != 0 || selectedCard_.CardNo1 != 0) {
        cardNo0_ = selectedCard_.CardNo0;
        cardNo1_ = selectedCard_.CardNo1;
        cardName_ = Text(CardNameText(selectedCard_));
        cardTypeCombo_->setCurrentIndex(selectedCard_.CardType);
    } else {
        cardNo0_ = cardNo1_ = 0;
        cardName_.clear();
        cardTypeCombo_->setCurrentIndex(0);
    }
    Show();
}

void CZentrimDlg::FillMasterCardList() {
    const QSignalBlocker quiet(cardList_);
    cardList_->setRowCount(0);
    const auto& list = setter_.GetCards();
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const MasterCard& card = list[row];
        cardList_->insertRow(row);
        SetCell(cardList_, row, 0, QString::number(row + 1));
        // A type other than 1 gets the name at 0, so the index is 0 or 1 whatever the record
        // holds.
        SetCell(cardList_, row, 1, MasterCardTypeNames[card.CardType == 1 ? 1 : 0]);
        SetCell(cardList_, row, 2, Text(CardNameText(card)));
        SetCell(cardList_, row, 3, QString::number(card.CardNo0));
        SetCell(cardList_, row, 4, QString::number(card.CardNo1));
    }
}

// Looks up by unique ID because an apply can change the machine ID and the address. The pointer is
// into devices_ and goes stale once a record is added or the list is cleared; position is written
// only on a match.
DeviceDiscoverResponse* CZentrimDlg::DeviceWithSelectedId(int* position) {
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].UniqueIdLow == selectedIdLow_ &&
            devices_[i].UniqueIdHigh == selectedIdHigh_) {
            if (position) *position = static_cast<int>(i);
            return &devices_[i];
        }
    }
    return nullptr;
}

void CZentrimDlg::OnBnClickedSearch() {
    const Action action(*this);
    if (!Read(Bit(Field::SearchTime))) return;
    // Cleared only after the search time was accepted, so a refused entry leaves the old list in
    // place.
    OnBnClickedClear();
    bool listFull = false;
    const int count = SearchDevices(
        lanTargets(), searchTime_,
        [this](const auto& found) {
            // A copy, because SetDeviceListItem may clamp the language in the record it is given.
            DeviceDiscoverResponse record = found;
            SetDeviceListItem(record, -1);
        },
        &listFull);
    status_ = QString("Found %1 device(s).").arg(count);
    if (listFull) status_ += QString(" More answered; only the first %1 are listed.").arg(count);
    Show();
}

void CZentrimDlg::OnBnClickedClear() {
    const Action action(*this);
    {
        const QSignalBlocker quiet(deviceList_);
        deviceList_->setRowCount(0);
    }
    devices_.clear();
    // Emptied before the refresh, which then takes its branch for no selection and blanks the
    // edited fields.
    selected_ = DeviceDiscoverResponse{};
    RefreshSelectedDevice();
}

// Changes the form only; nothing is sent to a terminal until Apply.
void CZentrimDlg::OnBnClickedDefaults() {
    const Action action(*this);
    machineId_ = 1;
    ipAddress_ = kDefaultTargetIp;
    subnetMask_ = 0xFFFFFF00;
    gateway_ = 0xC0A80101;
    port_ = 5005;
    languageCombo_->setCurrentIndex(0);
    Show();
}

void CZentrimDlg::OnBnClickedApply() {
    const Action action(*this);
    // This is the ID the last Refresh took over. SelectDevice alone does not change it, so the
    // settings go to the device named in the form.
    if (selectedIdLow_ == 0 && selectedIdHigh_ == 0) {
        status_ = "No device is selected.";
        Show();
        return;
    }
    if (!Read(Bit(Field::MachineId) | Bit(Field::IpAddress) | Bit(Field::SubnetMask) |
              Bit(Field::Gateway) | Bit(Field::Port)))
        return;
    DeviceSetRequest request;
    request.UniqueIdLow = selectedIdLow_;
    request.UniqueIdHigh = selectedIdHigh_;
    request.MachineId = machineId_;
    request.IpAddress = ipAddress_;
    request.SubnetMask = subnetMask_;
    request.Gateway = gateway_;
    request.Port = port_;
    request.Language = static_cast<uint32_t>(languageCombo_->currentIndex());
    const std::pair<uint32_t, const char*> checks[] = {
        {request.IpAddress, "Invalid IP Address."},
        {request.SubnetMask, "Invalid SubnetMask Address."},
        {request.Gateway, "Invalid Gateway Address."}};
    for (const auto& [address, text] : checks) {
        if (address == kNoAddress) {
            status_ = text;
            Show();
            return;
        }
    }
    // An ID the other tools refuse, or no port, leaves a terminal that is reached again only on
    // site: the technician says so first.
    QStringList risks;
    if (request.MachineId < kMinMachineId || request.MachineId > kMaxMachineId)
        risks << QString("Machine ID %1 is outside %2 to %3.")
                     .arg(request.MachineId)
                     .arg(kMinMachineId)
                     .arg(kMaxMachineId);
    if (request.Port == 0) risks << "Port 0 cannot be reached over the network.";
    // All risks go into one question: machine ID 300 with port 0 gives two lines. A refusal
    // returns before anything is sent.
    if (!risks.isEmpty() &&
        !askYesNo(risks.join('\n') +
                  "\nThe terminal may not be reachable afterwards. Apply anyway?"))
        return;
    const bool applied = ApplyNetworkSettings(lanTargets(), request) == 1;
    status_ = applied ? "Successfully applied." : "Failed to apply.";
    Show();
    int position = 0;
    DeviceDiscoverResponse* record = applied ? DeviceWithSelectedId(&position) : nullptr;
    if (!record) return;
    record->MachineId = request.MachineId;
    record->IpAddress = request.IpAddress;
    record->SubnetMask = request.SubnetMask;
    record->Gateway = request.Gateway;
    record->Port = request.Port;
    record->Language = request.Language;
    // record points into devices_, so the list entry and its row are brought up to date together.
    SetDeviceListItem(*record, position);
    selected_ = *record;
    RefreshSelectedDevice();
    // Set after the refresh, because its Read would copy the old target back from the controls.
    // The Show below then puts the new one there.
    targetMachineId_ = selected_.MachineId;
    targetIp_ = selected_.IpAddress;
    targetPort_ = selected_.Port;
    Show();
}

// Takes over the record setter_ holds, whose ID, address and port WriteWavResource connects with.
// Refresh therefore has to run first, as it does in the wave handler.
CDeviceSetter CZentrimDlg::FreshSetter() {
    return CDeviceSetter(setter_.Record());
}

void CZentrimDlg::OnReadAllCards() {
    std::string status = status_.toStdString();
    const bool ok = setter_.GetAllMasterCards(status);
    status_ = Text(status);
    Show();
    if (ok) {
        FillMasterCardList();
    } else {
        // A failed read empties the table, so rows of an earlier read do not pass for the cards of
        // this terminal.
        const QSignalBlocker quiet(cardList_);
        cardList_->setRowCount(0);
    }
}

void CZentrimDlg::OnDeleteAllCards() {
    std::string status = status_.toStdString();
    setter_.DeleteAllMasterCards(status);
    status_ = Text(status);
    Show();
    const QSignalBlocker quiet(cardList_);
    cardList_->setRowCount(0);
}

void CZentrimDlg::OnDeleteCard() {
    ChangeMasterCard(false);
}

void CZentrimDlg::OnRegisterCard() {
    ChangeMasterCard(true);
}

// Registers or deletes the card whose number is in the form. A deletion passes the two number
// halves alone, with type and name left at their defaults. Only a pair of zeros is refused: 0 with
// 5 goes through.
void CZentrimDlg::ChangeMasterCard(bool registering) {
    if (!Read(Bit(Field::CardNo0) | Bit(Field::CardNo1) | (registering ? Bit(Field::CardName) : 0)))
        return;
    if (cardNo0_ == 0 && cardNo1_ == 0) {
        status_ = "Invalid card no.";
        Show();
        return;
    }
    MasterCard card;
    card.CardNo0 = cardNo0_;
    card.CardNo1 = cardNo1_;
    if (registering) {
        card.CardType = cardTypeCombo_->currentIndex();
        card.CardName = CardNameFromUtf8(cardName_.toStdString());
    }
    std::string status = status_.toStdString();
    const bool ok =
        registering ? setter_.AddMasterCard(card, status) : setter_.DeleteMasterCard(card, status);
    status_ = Text(status);
    Show();
    if (ok) FillMasterCardList();
}

void CZentrimDlg::OnGetCardFromDevice() {
    Read();
    // Read into locals, so a failed read keeps the numbers already in the form.
    uint32_t no0 = 0, no1 = 0;
    std::string status = status_.toStdString();
    if (setter_.ReadCard(no0, no1, status)) {
        cardNo0_ = no0;
        cardNo1_ = no1;
    }
    status_ = Text(status);
    Show();
}

void CZentrimDlg::OnBnClickedWriteWavResource() {
    const Action action(*this);
    const QString path = chooseWaveFile();
    if (path.isEmpty()) return;
    // Comes after the file choice, so cancelling changes nothing, and checks the target fields
    // only: a bad card number does not hold up an upload.
    if (!Refresh(kTargetFields)) return;
    CDeviceSetter device = FreshSetter();
    std::string status = status_.toStdString();
    // status is captured by reference, and the upload writes its text there before each call. The
    // percentage is that of the segment's start: 4096 bytes in segments of 1024 show 0, 25, 50 and
    // 75.
    device.WriteWavResource(path.toStdString(), status, [&] {
        // No events run meanwhile: the status line is repainted by hand.
        status_ = Text(status);
        Show();
        statusLabel_->repaint();
    });
    // The closing text, success or failure, is set after the last progress call, so it has to be
    // copied once more.
    status_ = Text(status);
    Show();
}

}  // namespace zentrim
